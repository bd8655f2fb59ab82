// The console table: cell texts fixed when a row is added, widths in bytes, whole lines out.
#include "plugin/table.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "plugin/quote.h"

namespace plugin {

using common::Error;
using common::Status;

namespace {

// The shortest decimal that reads back as `d`, positional for decimal exponents -4 to 5 and
// scientific ("1e+06", "1.5e-07") otherwise.
std::string formatDouble(double d) {
  if (std::isnan(d)) return "NaN";
  if (std::isinf(d)) return d > 0 ? "+Inf" : "-Inf";
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific);
  if (ec != std::errc()) return "";
  std::string sci(buf, end);  // e.g. "-1.23456789e+08"

  std::string sign;
  if (sci.front() == '-') {
    sign = "-";
    sci.erase(0, 1);
  }
  size_t e = sci.find('e');
  std::string digits = sci.substr(0, e);
  if (digits.size() > 1) digits.erase(1, 1);  // drop the point
  int exponent = std::stoi(sci.substr(e + 1));

  if (exponent < -4 || exponent >= 6) {
    std::string out = sign + digits.substr(0, 1);
    if (digits.size() > 1) out += "." + digits.substr(1);
    std::string expDigits = std::to_string(std::abs(exponent));
    if (expDigits.size() < 2) expDigits.insert(0, "0");
    return out + "e" + (exponent < 0 ? "-" : "+") + expDigits;
  }
  if (exponent < 0) return sign + "0." + std::string(static_cast<size_t>(-exponent - 1), '0') + digits;
  size_t intLen = static_cast<size_t>(exponent) + 1;
  if (digits.size() <= intLen) return sign + digits + std::string(intLen - digits.size(), '0');
  return sign + digits.substr(0, intLen) + "." + digits.substr(intLen);
}

void render(std::string& out, const jsons::JsonValue& value, int depth);

// A null inside a list or an object shows as "<nil>".
void renderNested(std::string& out, const jsons::JsonValue& value, int depth) {
  if (value.isNull()) {
    out += "<nil>";
  } else {
    render(out, value, depth);
  }
}

// Appends to one buffer, so that a value nested many levels deep is copied once, not once
// per level.
void render(std::string& out, const jsons::JsonValue& value, int depth) {
  // Only a value that holds itself nests this deep.
  if (depth > jsons::kMaxDepth) {
    out += "...";
    return;
  }
  switch (value.kind()) {
    case jsons::Kind::Null: return;
    case jsons::Kind::Bool: out += value.boolean() ? "true" : "false"; return;
    case jsons::Kind::Int: out += std::to_string(value.integer()); return;
    case jsons::Kind::Float: out += formatDouble(value.floating()); return;
    case jsons::Kind::String: out += value.text(); return;
    case jsons::Kind::Array: {
      out += '[';
      bool first = true;
      for (const auto& item : *value.array()) {
        if (!first) out += ' ';
        first = false;
        renderNested(out, item, depth + 1);
      }
      out += ']';
      return;
    }
    case jsons::Kind::Object: {
      out += "map[";
      bool first = true;
      for (const auto& [key, item] : *value.object()) {
        if (!first) out += ' ';
        first = false;
        out += key;
        out += ':';
        renderNested(out, item, depth + 1);
      }
      out += ']';
      return;
    }
  }
}

int64_t byteWidth(const std::string& text) { return static_cast<int64_t>(text.size()) + 2; }

// One cell: a space, the text, a space, then fill to the column width, then "|".
void appendCell(std::string& line, std::string_view text, int64_t width, bool terminalSafe, TerminalReads reads) {
  line += ' ';
  const size_t before = line.size();
  if (terminalSafe) {
    AppendTerminalSafe(line, text, ShownAs::Cell, reads);
  } else {
    line += text;
  }
  const auto shown = static_cast<int64_t>(line.size() - before);
  line += ' ';
  int64_t fill = width - shown - 2;
  if (fill > 0) line.append(static_cast<size_t>(fill), ' ');
  line += '|';
}

// Bytes of a laid-out table with these column widths and `rows` rows (each line: the leading
// "+" or "|", each column's width and its closing mark, the line feed); SIZE_MAX when that
// does not fit in a size_t.
size_t laidOutSize(const std::vector<int64_t>& widths, size_t rows) {
  size_t line = 2;
  for (int64_t width : widths) {
    const size_t w = width > 0 ? static_cast<size_t>(width) : 0;
    if (__builtin_add_overflow(line, w, &line) || __builtin_add_overflow(line, 1, &line)) {
      return SIZE_MAX;
    }
  }
  size_t lines = 0;
  size_t total = 0;
  if (__builtin_add_overflow(rows, 4, &lines) || __builtin_mul_overflow(line, lines, &total)) {
    return SIZE_MAX;
  }
  return total;
}

}  // namespace

std::string CellText(const jsons::JsonValue& value) {
  std::string out;
  render(out, value, 0);
  return out;
}

void AppendCellText(std::string& out, const jsons::JsonValue& value) { render(out, value, 0); }

Table NewTable(std::vector<std::string> fields) {
  Table table;
  table.Fields = std::move(fields);
  for (const auto& name : table.Fields) table.fieldSizes[name] = byteWidth(name);
  return table;
}

void Table::AddRow(const Values& row) {
  // A table without columns keeps no rows; one already too large to print keeps no more.
  if (Fields.empty() || tooLarge_) return;
  std::vector<int64_t> widths;
  widths.reserve(Fields.size());
  for (const auto& name : Fields) {
    const size_t start = cells_.size();
    auto it = row.find(name);
    if (it != row.end()) AppendCellText(cells_, it->second);
    ends_.push_back(cells_.size());
    int64_t& width = fieldSizes[name];
    width = std::max(width, static_cast<int64_t>(cells_.size() - start) + 2);
    widths.push_back(width);
  }
  if (laidOutSize(widths, RowCount()) > Limit) {
    tooLarge_ = true;
    cells_ = std::string();  // the memory goes back too: nothing of it will be printed
    ends_ = std::vector<size_t>();
  }
}

size_t Table::RowCount() const { return Fields.empty() ? 0 : ends_.size() / Fields.size(); }

Table::Cells Table::Row(size_t index) const {
  Cells cells;
  for (size_t c = 0; c < Fields.size(); ++c) {
    const size_t k = index * Fields.size() + c;
    const size_t start = k == 0 ? 0 : ends_[k - 1];
    cells[Fields[c]] = cells_.substr(start, ends_[k] - start);
  }
  return cells;
}

void Table::calculateSizes(const Cells& row) {
  for (const auto& [name, text] : row) {
    int64_t& width = fieldSizes[name];
    width = std::max(width, byteWidth(text));
  }
}

Status Table::Print(std::ostream& out, bool terminalSafe, TerminalReads reads) const {
  const size_t rows = RowCount();
  std::vector<int64_t> widths;
  for (const auto& name : Fields) {
    auto it = fieldSizes.find(name);
    widths.push_back(it == fieldSizes.end() ? 0 : it->second);
  }
  if (terminalSafe) {  // escapes make texts longer: the columns follow the shown texts
    for (size_t c = 0; c < Fields.size(); ++c) {
      widths[c] = std::max(widths[c], static_cast<int64_t>(TerminalSafeSize(Fields[c], ShownAs::Cell, reads)) + 2);
    }
    for (size_t k = 0; k < ends_.size(); ++k) {
      const size_t start = k == 0 ? 0 : ends_[k - 1];
      const size_t shown = TerminalSafeSize(std::string_view(cells_).substr(start, ends_[k] - start), ShownAs::Cell, reads);
      int64_t& width = widths[k % Fields.size()];
      width = std::max(width, static_cast<int64_t>(shown) + 2);
    }
  }
  if (tooLarge_ || laidOutSize(widths, rows) > Limit) {
    return Error{"The answer is too large to show as a table (more than " +
                 std::to_string(Limit >> 20) + " MiB)"};
  }

  std::string dash = "+";
  for (int64_t width : widths) {
    dash.append(static_cast<size_t>(std::max<int64_t>(width, 0)), '-');
    dash += '+';
  }
  dash += '\n';
  std::string line = "|";
  for (size_t c = 0; c < Fields.size(); ++c) appendCell(line, Fields[c], widths[c], terminalSafe, reads);
  line += '\n';
  out << dash << line << dash;
  for (size_t r = 0; r < rows; ++r) {
    line.assign(1, '|');
    for (size_t c = 0; c < Fields.size(); ++c) {
      const size_t k = r * Fields.size() + c;
      const size_t start = k == 0 ? 0 : ends_[k - 1];
      appendCell(line, std::string_view(cells_).substr(start, ends_[k] - start), widths[c],
                 terminalSafe, reads);
    }
    line += '\n';
    out << line;
  }
  out << dash;
  return {};
}

void Table::printDash(std::ostream& out) const {
  std::string line = "+";
  for (const auto& name : Fields) {
    auto it = fieldSizes.find(name);
    int64_t width = it == fieldSizes.end() ? 0 : it->second;
    line.append(static_cast<size_t>(std::max<int64_t>(width, 0)), '-');
    line += '+';
  }
  out << line << '\n';
}

void Table::printField(std::ostream& out) const {
  std::string line = "|";
  for (const auto& name : Fields) {
    auto it = fieldSizes.find(name);
    appendCell(line, name, it == fieldSizes.end() ? 0 : it->second, false, TerminalReads::Utf8);
  }
  out << line << '\n';
}

void Table::printRow(std::ostream& out, const Cells& row) const {
  std::string line = "|";
  for (const auto& name : Fields) {
    auto cell = row.find(name);
    auto size = fieldSizes.find(name);
    appendCell(line, cell == row.end() ? std::string_view() : std::string_view(cell->second),
               size == fieldSizes.end() ? 0 : size->second, false, TerminalReads::Utf8);
  }
  out << line << '\n';
}

}  // namespace plugin
