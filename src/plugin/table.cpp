// The console table: cell texts fixed when a row is added, widths in bytes, whole lines out.
#include "plugin/table.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>
#include <system_error>

namespace kx {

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

std::string render(const jsons::JsonValue& value, int depth);

// A null inside a list or an object shows as "<nil>".
std::string renderNested(const jsons::JsonValue& value, int depth) {
  return value.isNull() ? "<nil>" : render(value, depth);
}

std::string render(const jsons::JsonValue& value, int depth) {
  // Only a value that holds itself nests this deep.
  if (depth > jsons::kMaxDepth) return "...";
  switch (value.kind()) {
    case jsons::Kind::Null: return "";
    case jsons::Kind::Bool: return value.boolean() ? "true" : "false";
    case jsons::Kind::Int: return std::to_string(value.integer());
    case jsons::Kind::Float: return formatDouble(value.floating());
    case jsons::Kind::String: return value.text();
    case jsons::Kind::Array: {
      std::string out = "[";
      for (const auto& item : *value.array()) {
        if (out.size() > 1) out += ' ';
        out += renderNested(item, depth + 1);
      }
      return out + "]";
    }
    case jsons::Kind::Object: {
      std::string out = "map[";
      bool first = true;
      for (const auto& [key, item] : *value.object()) {
        if (!first) out += ' ';
        first = false;
        out += key + ":" + renderNested(item, depth + 1);
      }
      return out + "]";
    }
  }
  return "";
}

int64_t byteWidth(const std::string& text) { return static_cast<int64_t>(text.size()) + 2; }

// One cell: a space, the text, a space, then fill to the column width, then "|".
void appendCell(std::string& line, const std::string& text, int64_t width) {
  line += ' ';
  line += text;
  line += ' ';
  int64_t fill = width - byteWidth(text);
  if (fill > 0) line.append(static_cast<size_t>(fill), ' ');
  line += '|';
}

}  // namespace

std::string CellText(const jsons::JsonValue& value) { return render(value, 0); }

Table NewTable(std::vector<std::string> fields) {
  Table table;
  table.Fields = std::move(fields);
  for (const auto& name : table.Fields) table.fieldSizes[name] = byteWidth(name);
  return table;
}

void Table::AddRow(const Values& row) {
  Cells cells;
  for (const auto& name : Fields) {
    auto it = row.find(name);
    cells[name] = it == row.end() ? std::string() : CellText(it->second);
  }
  calculateSizes(cells);
  if (!cells.empty()) Rows.push_back(std::move(cells));
}

void Table::calculateSizes(const Cells& row) {
  for (const auto& [name, text] : row) {
    int64_t& width = fieldSizes[name];
    width = std::max(width, byteWidth(text));
  }
}

void Table::Print(std::ostream& out) const {
  printDash(out);
  printField(out);
  printDash(out);
  for (const auto& row : Rows) printRow(out, row);
  printDash(out);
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
    appendCell(line, name, it == fieldSizes.end() ? 0 : it->second);
  }
  out << line << '\n';
}

void Table::printRow(std::ostream& out, const Cells& row) const {
  std::string line = "|";
  for (const auto& name : Fields) {
    auto cell = row.find(name);
    auto size = fieldSizes.find(name);
    appendCell(line, cell == row.end() ? std::string() : cell->second,
               size == fieldSizes.end() ? 0 : size->second);
  }
  out << line << '\n';
}

}  // namespace kx
