// A console table of left-aligned, bordered columns whose widths count bytes.
#pragma once

#include <cstdint>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "jsons/jsons.h"

namespace kx {

class Table {
 public:
  // A row as the caller gives it: column name to value. Absent and null values give empty
  // cells; keys that are not column names are ignored. A value with a text form of its own
  // (a point in time, say) is passed as that text: texts are shown unchanged.
  using Values = std::map<std::string, jsons::JsonValue>;
  // A row as stored: column name to cell text.
  using Cells = std::map<std::string, std::string>;

  // Column names in display order; they are also the keys looked up in each row.
  std::vector<std::string> Fields;
  // Rows in the order added; each holds an entry for every column.
  std::vector<Cells> Rows;
  // Width of each column in bytes, one space on each side of the text included.
  std::map<std::string, int64_t> fieldSizes;

  // Renders the row's values to cell texts, widens the columns and appends the row (a table
  // without columns drops it).
  void AddRow(const Values& row);
  // Border, header, border, one line per row, border.
  void Print(std::ostream& out) const;

  // Widens columns to fit a row of cell texts.
  void calculateSizes(const Cells& row);
  void printDash(std::ostream& out) const;
  void printField(std::ostream& out) const;
  void printRow(std::ostream& out, const Cells& row) const;
};

// A table with the given columns and no rows.
Table NewTable(std::vector<std::string> fields);

// The cell text of one value: texts unchanged, numbers in their shortest form, lists as
// "[a b]", objects as "map[k:v]", null as "" (and as "<nil>" inside lists and objects).
std::string CellText(const jsons::JsonValue& value);

}  // namespace kx
