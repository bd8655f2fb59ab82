/*
 * Pins down the printed table byte for byte. Tables are built from column names, given rows of
 * name and value pairs, and printed into a string that is compared whole, so a change in fill,
 * borders or column order shows at once. Other cases call the cell conversion on its own, or look
 * at the stored widths and rows. The widths and the printed text have to agree, since each border
 * is drawn as wide as its column.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "jsons/jsonobj.h"
#include "plugin/table.h"

namespace {

using jsons::JsonValue;
using kx::NewTable;
using kx::Table;

std::string printed(const Table& table) {
  std::ostringstream out;
  table.Print(out);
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
  // A column's size is its longest text plus the space on either side: "5f2c" gives 4 + 2 = 6,
  // "orders" 6 + 2 = 8 and "1e+06" 5 + 2 = 7.
  EXPECT_EQ(6, table.fieldSizes["Id"]);
  EXPECT_EQ(8, table.fieldSizes["Name"]);
  EXPECT_EQ(7, table.fieldSizes["Size"]);
  // Printing again gives the same lines.
  EXPECT_EQ(printed(table), printed(table));
}

// Floating values take the exponent form from 1e6 up and below 1e-4: 123456 and 0.0001 stay plain,
// while 1000000 becomes 1e+06 and 0.00001 becomes 1e-05. An int64_t of 1000000 keeps its digits,
// so the type of the value decides, not its size.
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
    EXPECT_EQ(c.want, kx::CellText(c.value)) << c.want;
  }
}

TEST(Table, NestedValues) {
  jsons::JsonObj obj = jsons::NewJsonObj(
      R"({"list":["a",null,2,[1.5,true]],"map":{"k":"v","n":null,"m":{"x":1000000}},"empty":[]})");
  // A null inside a list or map is written as nil in angle brackets, unlike a null cell, which is
  // empty.
  EXPECT_EQ("[a <nil> 2 [1.5 true]]", kx::CellText(obj.Get("list")));
  // Keys come out sorted as k, m, n although the source has k, n, m.
  EXPECT_EQ("map[k:v m:map[x:1e+06] n:<nil>]", kx::CellText(obj.Get("map")));
  EXPECT_EQ("[]", kx::CellText(obj.Get("empty")));
  EXPECT_EQ("map[]", kx::CellText(JsonValue(jsons::NewJsonObj())));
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

// Each line opens with one mark and each column adds its own part, so without columns only the
// opening marks remain.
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
  // A row has an entry for each column, also where the caller gave no value.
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

// A row keeps text, not the value it came from: the change to the source object after AddRow must
// not reach the table.
TEST(Table, CellTextIsFixedWhenTheRowIsAdded) {
  jsons::JsonObj obj = jsons::NewJsonObj(R"({"m":{"a":1}})");
  Table table = NewTable({"M"});
  table.AddRow({{"M", obj.Get("m")}});
  obj.Set("m/a", 2);
  EXPECT_EQ("map[a:1]", table.Row(0)["M"]);
}

}  // namespace
