#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "jsons/jsonobj.h"
#include "plugin/table.h"
#include "support/counting_new.h"

namespace {

using jsons::JsonValue;
using plugin::NewTable;
using plugin::Table;

std::string printed(const Table& table) {
  std::ostringstream out;
  const common::Status status = table.Print(out);
  EXPECT_TRUE(status.ok()) << status.error().text;
  return out.str();
}

TEST(Table, WorkedExample) {
  jsons::JsonObj answer = jsons::NewJsonObj(R"({"size":1000000})");
  Table table = NewTable({"Id", "Name", "Size"});
  table.AddRow({{"Id", "5f2c"}, {"Name", "orders"}, {"Size", answer.Get("size")}});
  table.AddRow({{"Id", "9ab0"}, {"Name", nullptr}});
  EXPECT_EQ(
      "+------+--------+-------+\n"
      "| Id   | Name   | Size  |\n"
      "+------+--------+-------+\n"
      "| 5f2c | orders | 1e+06 |\n"
      "| 9ab0 |        |       |\n"
      "+------+--------+-------+\n",
      printed(table));
  EXPECT_EQ(6, table.fieldSizes["Id"]);
  EXPECT_EQ(8, table.fieldSizes["Name"]);
  EXPECT_EQ(7, table.fieldSizes["Size"]);
  // Printing again gives the same lines.
  EXPECT_EQ(printed(table), printed(table));
}

TEST(Table, CellTexts) {
  struct Case {
    JsonValue value;
    std::string want;
  };
  const std::vector<Case> cases = {
      {7.0, "7"},
      {2.5, "2.5"},
      {123456.0, "123456"},
      {100000.0, "100000"},
      {1000000.0, "1e+06"},
      {123456789.0, "1.23456789e+08"},
      {0.0001, "0.0001"},
      {0.00012, "0.00012"},
      {0.00001, "1e-05"},
      {-0.5, "-0.5"},
      {-1500000.0, "-1.5e+06"},
      {0.1, "0.1"},
      {1e100, "1e+100"},
      {0.0, "0"},
      {int64_t{-42}, "-42"},
      {int64_t{1000000}, "1000000"},
      {true, "true"},
      {false, "false"},
      {"a|b\nc", "a|b\nc"},
      {"", ""},
      {nullptr, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.want, plugin::CellText(c.value)) << c.want;
  }
}

TEST(Table, NestedValues) {
  jsons::JsonObj obj = jsons::NewJsonObj(
      R"({"list":["a",null,2,[1.5,true]],"map":{"k":"v","n":null,"m":{"x":1000000}},"empty":[]})");
  EXPECT_EQ("[a <nil> 2 [1.5 true]]", plugin::CellText(obj.Get("list")));
  EXPECT_EQ("map[k:v m:map[x:1e+06] n:<nil>]", plugin::CellText(obj.Get("map")));
  EXPECT_EQ("[]", plugin::CellText(obj.Get("empty")));
  EXPECT_EQ("map[]", plugin::CellText(JsonValue(jsons::NewJsonObj())));
}

TEST(Table, NoRowsPrintsFourLines) {
  Table table = NewTable({"Level", "Description"});
  EXPECT_EQ(
      "+-------+-------------+\n"
      "| Level | Description |\n"
      "+-------+-------------+\n"
      "+-------+-------------+\n",
      printed(table));
}

TEST(Table, NoColumnsDropsRows) {
  Table table = NewTable({});
  table.AddRow({{"x", "y"}});
  EXPECT_EQ(0u, table.RowCount());
  EXPECT_EQ("+\n|\n+\n+\n", printed(table));
}

TEST(Table, WidthsGrowAndCountBytes) {
  Table table = NewTable({"A", "Name"});
  table.AddRow({{"A", "1"}, {"Name", "x"}});
  // "é" is two bytes: "café" counts 5, so the column is 7 and its fill follows the bytes.
  table.AddRow({{"A", "a long text"}, {"Name", "café"}, {"Other", "ignored and very wide"}});
  EXPECT_EQ(
      "+-------------+-------+\n"
      "| A           | Name  |\n"
      "+-------------+-------+\n"
      "| 1           | x     |\n"
      "| a long text | café |\n"
      "+-------------+-------+\n",
      printed(table));
  EXPECT_EQ(0u, table.fieldSizes.count("Other"));
  EXPECT_EQ(0u, table.Row(1).count("Other"));
}

TEST(Table, AbsentAndNullGiveEqualEmptyCells) {
  Table table = NewTable({"Key", "Value"});
  table.AddRow({{"Key", "absent"}});
  table.AddRow({{"Key", "null"}, {"Value", nullptr}});
  table.AddRow({{"Key", "empty"}, {"Value", ""}});
  EXPECT_EQ(
      "+--------+-------+\n"
      "| Key    | Value |\n"
      "+--------+-------+\n"
      "| absent |       |\n"
      "| null   |       |\n"
      "| empty  |       |\n"
      "+--------+-------+\n",
      printed(table));
  ASSERT_EQ(3u, table.RowCount());
  for (size_t i = 0; i < table.RowCount(); ++i) EXPECT_EQ(2u, table.Row(i).size());
}

TEST(Table, TextIsNotEscaped) {
  Table table = NewTable({"T"});
  table.AddRow({{"T", "a|b"}});
  table.AddRow({{"T", "x\ny"}});
  EXPECT_EQ(
      "+-----+\n"
      "| T   |\n"
      "+-----+\n"
      "| a|b |\n"
      "| x\ny |\n"
      "+-----+\n",
      printed(table));
}

TEST(Table, CellTextIsFixedWhenTheRowIsAdded) {
  jsons::JsonObj obj = jsons::NewJsonObj(R"({"m":{"a":1}})");
  Table table = NewTable({"M"});
  table.AddRow({{"M", obj.Get("m")}});
  obj.Set("m/a", 2);
  EXPECT_EQ("map[a:1]", table.Row(0)["M"]);
}

TEST(Table, RefusesToPrintPastItsLimit) {
  // Every line is as long as the widest cells: one wide cell and many empty rows multiply.
  Table table = NewTable({"A"});
  table.Limit = 1000;
  table.AddRow({{"A", std::string(90, 'x')}});  // lines of 95 bytes
  for (int i = 0; i < 5; ++i) table.AddRow({{"A", ""}});
  std::ostringstream out;  // 10 lines: 950 bytes
  ASSERT_TRUE(table.Print(out).ok());
  EXPECT_EQ(950u, out.str().size());
  table.AddRow({{"A", ""}});  // 11 lines: 1045 bytes
  std::ostringstream refused;
  common::Status status = table.Print(refused);
  ASSERT_FALSE(status.ok());
  EXPECT_EQ("The answer is too large to show as a table (more than 0 MiB)", status.error().text);
  EXPECT_EQ("", refused.str());
  // Rows past the limit are no longer kept.
  EXPECT_EQ(0u, table.RowCount());
  table.AddRow({{"A", "y"}});
  EXPECT_EQ(0u, table.RowCount());
  EXPECT_FALSE(table.Print(refused).ok());
}

TEST(Table, DefaultLimitIs64MiB) {
  Table table = NewTable({"Name"});
  EXPECT_EQ(size_t{64} << 20, table.Limit);
  // A 1 MiB name and 100 empty rows would print some 100 MiB.
  table.AddRow({{"Name", std::string(size_t{1} << 20, 'n')}});
  for (int i = 0; i < 100; ++i) table.AddRow({{"Name", nullptr}});
  std::ostringstream out;
  common::Status status = table.Print(out);
  ASSERT_FALSE(status.ok());
  EXPECT_EQ("The answer is too large to show as a table (more than 64 MiB)", status.error().text);
  EXPECT_EQ("", out.str());
}

// A value nested deep renders in time linear in its size: each level is appended once to one
// buffer, not copied into the level above. Quadratic copying would take minutes here.
TEST(Table, DeepNestingRendersInLinearTime) {
  const std::string big(size_t{16} << 20, 'x');
  jsons::JsonValue value = big;
  const int depth = 200;
  for (int i = 0; i < depth; ++i) {
    auto array = std::make_shared<jsons::Elements>();
    array->push_back(value);
    value = jsons::JsonValue(array);
  }
  const size_t before = kxtest::alloc::g_total.load();
  const std::string text = plugin::CellText(value);
  const size_t allocated = kxtest::alloc::g_total.load() - before;
  EXPECT_EQ(big.size() + 2 * depth, text.size());
  EXPECT_EQ(std::string(depth, '[') + "xxx", text.substr(0, depth + 3));
  // The work is counted in bytes allocated: the text built once (with its growth) is a few
  // times 16 MiB; a copy at each level would be 200 times that (3.2 GB).
  EXPECT_LT(allocated, 8 * big.size()) << allocated;
}

// On a terminal, control characters in cells are shown escaped and the columns follow the
// shown texts; elsewhere the bytes go out unchanged.
TEST(Table, TerminalSafeCells) {
  Table table = NewTable({"A", "B"});
  table.AddRow({{"A", "\x1b]0;title\x07"}, {"B", "ok\r"}});
  table.AddRow({{"A", "tab\there"}, {"B", "c1 \xC2\x9B" "2J del\x7F"}});
  // A line break in a cell would print a row of the service's making.
  table.AddRow({{"A", "p1\n| b2 | admin"}, {"B", "rlo \xE2\x80\xAE" "cba"}});
  std::ostringstream shown;
  ASSERT_TRUE(table.Print(shown, true).ok());
  EXPECT_EQ(
      "+--------------------+---------------------+\n"
      "| A                  | B                   |\n"
      "+--------------------+---------------------+\n"
      "| \\x1b]0;title\\x07   | ok\\x0d              |\n"
      "| tab\\x09here        | c1 \\u009b2J del\\x7f |\n"
      "| p1\\x0a| b2 | admin | rlo \\u202ecba       |\n"
      "+--------------------+---------------------+\n",
      shown.str());
  std::ostringstream raw;
  ASSERT_TRUE(table.Print(raw).ok());
  EXPECT_NE(std::string::npos, raw.str().find("| \x1b]0;title\x07 "));
  EXPECT_NE(std::string::npos, raw.str().find("| ok\r "));
  EXPECT_NE(std::string::npos, raw.str().find("| p1\n| b2 | admin | rlo \xE2\x80\xAE" "cba"));
}

// A terminal that reads bytes takes the 0x9B inside U+00DB for a CSI: the cell shows the
// character escaped, and its column is as wide as that.
TEST(Table, CellsForATerminalThatReadsBytes) {
  Table table = NewTable({"A"});
  table.AddRow({{"A", "\xC3\x9B" "2J"}});
  std::ostringstream bytes;
  ASSERT_TRUE(table.Print(bytes, true, plugin::TerminalReads::Bytes).ok());
  EXPECT_EQ(
      "+----------+\n"
      "| A        |\n"
      "+----------+\n"
      "| \\u00db2J |\n"
      "+----------+\n",
      bytes.str());
  std::ostringstream utf8;
  ASSERT_TRUE(table.Print(utf8, true, plugin::TerminalReads::Utf8).ok());
  EXPECT_EQ(
      "+------+\n"
      "| A    |\n"
      "+------+\n"
      "| \xC3\x9B" "2J |\n"
      "+------+\n",
      utf8.str());
}

}  // namespace
