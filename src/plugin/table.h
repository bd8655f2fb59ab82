// A console table of left-aligned, bordered columns whose widths count bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "common/result.h"
#include "jsons/jsons.h"
#include "plugin/quote.h"

namespace plugin {

using common::Status;

// The largest laid-out text a table prints; every line is padded to the widest cells, so the
// output can grow far beyond the answer it came from.
inline constexpr size_t kTableLimit = size_t{64} << 20;

class Table {
 public:
  // A row as the caller gives it: column name to value. Absent and null values give empty
  // cells; keys that are not column names are ignored. A value with a text form of its own
  // (a point in time, say) is passed as that text: texts are shown unchanged.
  using Values = std::map<std::string, jsons::JsonValue>;
  // A row of cell texts: column name to text.
  using Cells = std::map<std::string, std::string>;

  // Column names in display order; they are also the keys looked up in each row.
  std::vector<std::string> Fields;
  // Width of each column in bytes, one space on each side of the text included.
  std::map<std::string, int64_t> fieldSizes;
  // Print refuses a table whose laid-out text would pass this many bytes; once the rows
  // added pass it, further rows are no longer kept.
  size_t Limit = kTableLimit;

  // Renders the row's values to cell texts, widens the columns and appends the row (a table
  // without columns drops it).
  void AddRow(const Values& row);
  // Border, header, border, one line per row, border; nothing at all, and an error, when the
  // text would pass Limit. With `terminalSafe`, control and format characters in cells, line
  // feed and tab included, are shown escaped (TerminalSafe as a cell) and the columns sized to
  // the escaped texts, so that no cell can break its row or reorder the line; `reads` says
  // how the terminal takes bytes.
  Status Print(std::ostream& out, bool terminalSafe = false, TerminalReads reads = TerminalReads::Utf8) const;

  // The rows kept, and one row's cell texts.
  size_t RowCount() const;
  Cells Row(size_t index) const;

  // Widens columns to fit a row of cell texts.
  void calculateSizes(const Cells& row);
  void printDash(std::ostream& out) const;
  void printField(std::ostream& out) const;
  void printRow(std::ostream& out, const Cells& row) const;

 private:
  // Every cell text, row after row in Fields order, and where each one ends: one buffer
  // rather than a map per row, so that many small rows stay cheap.
  std::string cells_;
  std::vector<size_t> ends_;
  bool tooLarge_ = false;
};

// A table with the given columns and no rows.
Table NewTable(std::vector<std::string> fields);

// The cell text of one value: texts unchanged, numbers in their shortest form, lists as
// "[a b]", objects as "map[k:v]", null as "" (and as "<nil>" inside lists and objects).
std::string CellText(const jsons::JsonValue& value);
// The same, appended to `out`.
void AppendCellText(std::string& out, const jsons::JsonValue& value);

}  // namespace plugin
