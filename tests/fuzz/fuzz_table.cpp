// The console tables built from the service's answers, as profile list and profile show
// build them: the answer loaded as a JSON object, its members rendered to cells, the table
// printed. Every printed line has the same width unless a cell holds a line break; as a
// terminal shows the table, always.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>

#include "jsons/jsonobj.h"
#include "plugin/table.h"

namespace {

jsons::JsonValue Member(const jsons::JsonValue& entry, std::string_view name) {
  if (!jsons::isMap(entry)) return nullptr;
  return jsons::JsonObj(jsons::toMap(entry)).Get(name);
}

// As a terminal shows the table: no cell can break its row, so every line has the same
// width, and no control or format character reaches the terminal raw; for a terminal that
// reads bytes, no byte 0x80-0x9F at all.
void PrintShownAndCheck(const plugin::Table& table, plugin::TerminalReads reads) {
  std::ostringstream out;
  if (common::Status refused = table.Print(out, true, reads); !refused.ok()) {
    if (refused.error().text.empty() || !out.str().empty()) __builtin_trap();
    return;
  }
  const std::string text = out.str();
  std::istringstream lines(text);
  std::string line;
  size_t width = std::string::npos;
  size_t count = 0;
  while (std::getline(lines, line)) {
    if (width == std::string::npos) width = line.size();
    if (line.size() != width) __builtin_trap();
    for (unsigned char c : line) {
      if (c < 0x20 || c == 0x7F) __builtin_trap();
      if (reads == plugin::TerminalReads::Bytes && c >= 0x80 && c <= 0x9F) __builtin_trap();
    }
    // U+202E and U+2066, written in UTF-8.
    if (line.find("\xE2\x80\xAE") != std::string::npos || line.find("\xE2\x81\xA6") != std::string::npos) {
      __builtin_trap();
    }
    ++count;
  }
  if (count != table.RowCount() + 4) __builtin_trap();
}

void PrintAndCheck(const plugin::Table& table) {
  PrintShownAndCheck(table, plugin::TerminalReads::Utf8);
  PrintShownAndCheck(table, plugin::TerminalReads::Bytes);
  std::ostringstream out;
  // A table past its size limit prints nothing and says why.
  if (common::Status refused = table.Print(out); !refused.ok()) {
    if (refused.error().text.empty() || !out.str().empty()) __builtin_trap();
    return;
  }
  const std::string text = out.str();
  for (size_t i = 0; i < table.RowCount(); ++i) {
    for (const auto& [name, cell] : table.Row(i)) {
      if (cell.find('\n') != std::string::npos) return;
    }
  }
  std::istringstream lines(text);
  std::string line;
  size_t width = std::string::npos;
  size_t count = 0;
  while (std::getline(lines, line)) {
    if (width == std::string::npos) width = line.size();
    if (line.size() != width) __builtin_trap();
    ++count;
  }
  if (count != table.RowCount() + 4) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view answer(reinterpret_cast<const char*>(data), size);
  const jsons::JsonObj body = jsons::NewJsonObj(answer);

  plugin::Table list = plugin::NewTable({"Id", "Name", "Request_host", "Upstream_url", "Created_at"});
  for (const jsons::JsonValue& entry : body.GetSlice("data")) {
    list.AddRow({
        {"Id", Member(entry, "id")},
        {"Name", Member(entry, "name")},
        {"Request_host", Member(entry, "request_host")},
        {"Upstream_url", Member(entry, "upstream_url")},
        {"Created_at", Member(entry, "created_at")},
    });
  }
  PrintAndCheck(list);

  plugin::Table show = plugin::NewTable({"property", "value"});
  for (const char* name : {"id", "name", "request_host", "upstream_url", "created_at", "data"}) {
    show.AddRow({{"property", name}, {"value", body.Get(name)}});
  }
  PrintAndCheck(show);
  return 0;
}
