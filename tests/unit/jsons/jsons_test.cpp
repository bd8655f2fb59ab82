/*
 * Checks a JSON object type and the free functions beneath it: reading and writing by path,
 * merging texts, writing values back as text, repairing bad strings, and refusing input that is
 * too deep or too large. Most tests are tables whose rows name an input and the exact text
 * expected back, so results are compared through the compact dump, which sorts keys. Objects are
 * shared handles, so a test that needs the earlier state keeps its dump, not a copy of the object.
 * One fixture swaps the library's replaceable operations for stubs and must put them back, since
 * they are shared by the whole process.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "jsons/jsonobj.h"
#include "jsons/jsons.h"

namespace {

using jsons::Found;
using jsons::JsonObj;
using jsons::JsonValue;
using jsons::NewJsonObj;

// A failed dump becomes a marked text instead of a dereferenced error, so a mismatch shows the
// reason in the test output.
std::string text(const JsonValue& v) {
  auto t = jsons::dump(v);
  return t.ok() ? *t : "<dump failed: " + t.error().text + ">";
}

// Texts are joined onto named strings: GCC 12 warns falsely (-Wrestrict) when a literal is
// joined onto a temporary string at -O3.
std::string text(const Found& f) {
  const std::string value = text(f.first);
  // This is the form of the result column for Set and Put: the previous value, then whether the
  // write took place, as in ("x", true).
  return "(" + value + ", " + (f.second ? "true" : "false") + ")";
}

// A value written as JSON text, read the way the service's answers are read.
JsonValue value(const std::string& json) {
  // The wrapping object is needed because a load accepts only an object at the top level; a bare 5
  // or [1] would be refused. Numbers therefore come out as doubles, as they do in loaded answers,
  // and a text that does not parse gives null.
  return NewJsonObj("{\"v\":" + json + "}").Get("v");
}

// One row of the path table: the object before, one operation on it, what the operation returns
// and what the object holds afterwards.
struct PathCase {
  std::string object;
  std::string op;
  std::string path;
  std::string value;   // JSON text, for Set and Put
  // The return value as apply writes it: JSON text for the getters, a pair in brackets for Set and
  // Put, a dump for the constructors.
  std::string result;
  std::string after;   // compact text afterwards; empty when unchanged
};

// Runs the row's operation on the caller's object, so that the caller can look at the same object
// for side effects. The constructor rows assign a new object to it for the same reason. A misspelt
// operation yields a text that matches no row, and so fails instead of passing unnoticed.
std::string apply(JsonObj& obj, const PathCase& c) {
  // The constructor cases: object and value are the texts, in order.
  if (c.op == "NewJsonObj") return (obj = NewJsonObj(c.object, c.value)).Dump();
  if (c.op == "NewJsonObj()") return (obj = NewJsonObj()).Dump();
  if (c.op == "Get") return text(obj.Get(c.path));
  if (c.op == "Has") return obj.Has(c.path) ? "true" : "false";
  // Going through JsonValue lets the dump format the number, so 3.0 compares as "3".
  if (c.op == "GetNumber") return text(JsonValue(obj.GetNumber(c.path)));
  if (c.op == "GetString") {
    const std::string got = obj.GetString(c.path);
    // The quotes are added without escaping, so a row whose string holds a quote or a backslash
    // would not compare as JSON text.
    return "\"" + got + "\"";
  }
  if (c.op == "GetBool") return obj.GetBool(c.path) ? "true" : "false";
  if (c.op == "GetSlice") return text(JsonValue(obj.GetSlice(c.path)));
  if (c.op == "GetJsonObj") return obj.GetJsonObj(c.path).Dump();
  if (c.op == "Set") return text(obj.Set(c.path, value(c.value)));
  if (c.op == "Put") return text(obj.Put(c.path, value(c.value)));
  return "unknown operation " + c.op;
}

// A write creates the objects its path lacks, and they can remain when a later step fails: setting
// a/data.0/b in {} reports false yet leaves {"a":{}}. Setting null removes the member, while a
// null read from text stays as a member that Has reports. Put appends when the target is already
// an array; in the other rows it stores the value as Set would.
TEST(JsonObjPaths, ReadAndWrite) {
  const std::string data = R"({"data":[{"name":"x"},{"name":"y"}]})";
  // Paths split at "/" and empty steps are skipped, so "/data//.1//name/" means data, .1, name. A
  // dot index picks an array element, and one step holds a single index: in {"m":[[1,2],[3,4]]},
  // "m.1/.0" takes [3,4] and then 3, while "m.1.0" gives null. A sign is accepted, so +1 is 1 and
  // -0 is 0, but -1, an index past the end and a number too long to hold all give null.
  const std::vector<PathCase> cases = {
      // Reading.
      {data, "Get", "data.1/name", "", R"("y")", ""},
      {data, "GetSlice", "data", "", R"([{"name":"x"},{"name":"y"}])", ""},
      {data, "Get", "/data/.1/", "", R"({"name":"y"})", ""},
      {data, "Get", ".1", "", "null", ""},
      {data, "Get", "data.+1/name", "", R"("y")", ""},
      {data, "Has", "data.2", "", "false", ""},
      {data, "Get", "data.-1", "", "null", ""},
      {data, "Get", "data.-0/name", "", R"("x")", ""},
      {data, "Get", "/data//.1//name/", "", R"("y")", ""},
      {data, "Get", "data/1", "", "null", ""},
      {data, "Get", "data.", "", "null", ""},
      {data, "Get", "data.+", "", "null", ""},
      {data, "Get", "data.1x", "", "null", ""},
      {data, "Get", "data.99999999999999999999999", "", "null", ""},
      {data, "Get", "data.1.0", "", "null", ""},
      {data, "Get", "data.1/name/x", "", "null", ""},
      {data, "Get", "", "", data, ""},
      {data, "Has", "///", "", "true", ""},
      {data, "GetJsonObj", "data.0", "", R"({"name":"x"})", ""},
      {data, "GetJsonObj", "data", "", "null", ""},
      {R"({"m":[[1,2],[3,4]]})", "GetNumber", "m.1/.0", "", "3", ""},
      {R"({"m":[[1,2],[3,4]]})", "Get", "m.1.0", "", "null", ""},
      {R"({"a.b":1})", "Has", "a.b", "", "false", ""},
      {R"({"level":1})", "GetNumber", "level", "", "1", ""},
      {R"({"level":"1"})", "GetNumber", "level", "", "0", ""},
      {R"({"flag":"true"})", "GetBool", "flag", "", "false", ""},
      {R"({"flag":true})", "GetBool", "flag", "", "true", ""},
      {R"({"n":5})", "GetString", "n", "", R"("")", ""},
      {R"({"id":null})", "Has", "id", "", "true", ""},
      {R"({"id":null})", "Get", "id", "", "null", ""},
      {R"({"z":1,"a":{"y":2,"b":3}})", "Get", "", "", R"({"a":{"b":3,"y":2},"z":1})", ""},
      // Writing.
      {"{}", "Set", "a/b/c", "1", "(null, true)", R"({"a":{"b":{"c":1}}})"},
      {R"({"a":"x"})", "Set", "a/b", "2", "(null, true)", R"({"a":{"b":2}})"},
      {R"({"a":"x"})", "Set", "a", "2", R"(("x", true))", R"({"a":2})"},
      {R"({"a":[1]})", "Set", "a/b", "2", "(null, true)", R"({"a":{"b":2}})"},
      {R"({"data":["x","y"]})", "Set", "data.0", R"("z")", R"(("x", true))", R"({"data":["z","y"]})"},
      {R"({"data":["x","y"]})", "Set", "data.+1", R"("z")", R"(("y", true))", R"({"data":["x","z"]})"},
      {R"({"data":["x","y"]})", "Set", "data.5", R"("z")", "(null, false)", ""},
      {R"({"data":["x","y"]})", "Set", "data.-1", R"("z")", "(null, false)", ""},
      // A step through a value that is not an object replaces it with a new object.
      {R"({"data":["x","y"]})", "Set", "data/0", R"("z")", "(null, true)", R"({"data":{"0":"z"}})"},
      {R"({"data":[{"n":1}]})", "Set", "data.0/n", "2", "(1, true)", R"({"data":[{"n":2}]})"},
      {R"({"name":"x"})", "Set", "name", "null", R"(("x", true))", "{}"},
      {"{}", "Set", "a/data.0/b", "1", "(null, false)", R"({"a":{}})"},
      {"{}", "Set", "/", "1", "(null, false)", ""},
      {"{}", "Set", "", "1", "(null, false)", ""},
      {"{}", "Set", "//a//b//", "1", "(null, true)", R"({"a":{"b":1}})"},
      {R"({"a":{"k":0}})", "Set", "a/b", R"({"x":[1]})", "(null, true)", R"({"a":{"b":{"x":[1]},"k":0}})"},
      {R"({"data":["x"]})", "Put", "data", R"("y")", "(null, true)", R"({"data":["x","y"]})"},
      {"{}", "Put", "data", R"("y")", "(null, true)", R"({"data":"y"})"},
      {R"({"data":"x"})", "Put", "data", R"("y")", R"(("x", true))", R"({"data":"y"})"},
      {"{}", "Put", "a/list", "1", "(null, true)", R"({"a":{"list":1}})"},
      {R"({"a":[]})", "Put", "/a/", "1", "(null, true)", R"({"a":[1]})"},
      {"{}", "Put", "/", "1", "(null, false)", ""},
      // Construction merges the texts in order.
      {R"({"a":1})", "NewJsonObj", "", R"({"a":2,"b":3})", R"({"a":2,"b":3})", R"({"a":2,"b":3})"},
      {R"({"a":{"x":1}})", "NewJsonObj", "", R"({"a":{"y":2}})", R"({"a":{"y":2}})", R"({"a":{"y":2}})"},
      {"[1,2]", "NewJsonObj", "", "", "{}", "{}"},
      {"", "NewJsonObj", "", "", "{}", "{}"},
      {"", "NewJsonObj()", "", "", "{}", "{}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.object + " " + c.op + " " + c.path + " " + c.value);
    JsonObj obj = NewJsonObj(c.object);
    // The dump is kept rather than the row's own text, because loading sorts the keys and a
    // refused text such as [1,2] leaves {}.
    const std::string before = obj.Dump();
    EXPECT_EQ(c.result, apply(obj, c));
    // This must follow the call to apply, which does the write. An empty column means unchanged,
    // so a row cannot use it to expect an empty dump.
    EXPECT_EQ(c.after.empty() ? before : c.after, obj.Dump());
  }
}

TEST(JsonObjPaths, ConstructorSkipsTextsThatFailToLoad) {
  struct Case {
    std::vector<std::string> texts;
    std::string want;
  };
  // Merging goes key by key at the top level, and a refused text in the middle does not stop the
  // later ones. A null text adds nothing, but a null member overwrites: a ends as null and is not
  // removed.
  const std::vector<Case> cases = {
      {{R"({"a":1})", "not json", R"({"b":2})"}, R"({"a":1,"b":2})"},
      {{R"({"a":1})", "[3]", "5"}, R"({"a":1})"},
      {{R"({"a":1})", "null"}, R"({"a":1})"},
      {{R"({"a":1,"b":2})", R"({"a":null})"}, R"({"a":null,"b":2})"},
  };
  for (const auto& c : cases) {
    JsonObj obj = NewJsonObj();
    // The status is dropped on purpose, since some of these texts are meant to fail and only the
    // merged result counts.
    for (const auto& t : c.texts) static_cast<void>(obj.Load(t));
    EXPECT_EQ(c.want, obj.Dump());
  }
  EXPECT_EQ(R"({"a":1,"b":2})", NewJsonObj(R"({"a":1})", "not json", R"({"b":2})").Dump());
}

TEST(JsonObjLoad, ErrorsLeaveTheObjectUnchanged) {
  struct Case {
    std::string text;
    bool fails;
  };
  // The last three rows load without error but bring no members, so the object must come out
  // unchanged in every row, failing or not.
  const std::vector<Case> cases = {
      {R"({"a":)", true},  {"[1,2]", true},       {R"("text")", true}, {"5", true},
      {"true", true},      {R"({"a":1} x)", true}, {"\xff{}", true},
      {"{\"a\":1}\xff", true},
      {"null", false},     {"", false},            {"  {}  ", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    JsonObj obj = NewJsonObj(R"({"keep":{"x":1}})");
    common::Status st = obj.Load(c.text);
    EXPECT_EQ(c.fails, !st.ok());
    if (!st.ok()) {
      EXPECT_FALSE(st.error().text.empty());
    }
    EXPECT_EQ(R"({"keep":{"x":1}})", obj.Dump());
  }
}

TEST(JsonObjLoad, NumbersArriveAsDoubles) {
  // Whole numbers become doubles too, unlike an int64_t stored by the program, which stays an
  // integer. The value of big is 2^64 - 1, which exceeds int64_t.
  JsonObj obj = NewJsonObj(R"({"i":5,"big":18446744073709551615,"neg":-3,"f":1.5})");
  for (const char* name : {"i", "big", "neg", "f"}) {
    EXPECT_TRUE(jsons::isFloat(obj.Get(name))) << name;
  }
  EXPECT_EQ(-3, obj.GetNumber("neg"));
}

TEST(JsonObjLoad, DeepNestingIsRefusedWithoutCrashing) {
  JsonObj obj = NewJsonObj();
  // Neither this array nor the unclosed object below could load at any depth. What matters is that
  // Load returns an error instead of exhausting the stack; the exact limit is pinned further down.
  common::Status st = obj.Load(std::string(200000, '[') + std::string(200000, ']'));
  ASSERT_FALSE(st.ok());
  st = obj.Load("{\"a\":" + std::string(100000, '{'));
  ASSERT_FALSE(st.ok());
  EXPECT_EQ("{}", obj.Dump());

  // The deepest accepted nesting still loads and writes back.
  const int inner = jsons::kMaxDepth - 1;  // the top-level object is one level
  std::string deep = "{\"a\":" + std::string(inner, '[') + std::string(inner, ']') + "}";
  EXPECT_TRUE(obj.Load(deep).ok());
  // Equal text shows that the writer copes with the full depth as well as the reader.
  EXPECT_EQ(deep, obj.Dump());
  // One more array makes kMaxDepth + 1 levels with the object around it, the smallest nesting that
  // must be refused.
  std::string deeper = "{\"a\":" + std::string(inner + 1, '[') + std::string(inner + 1, ']') + "}";
  EXPECT_FALSE(NewJsonObj().Load(deeper).ok());
}

TEST(JsonObjSharing, NestedObjectsAreHandlesNotCopies) {
  JsonObj obj = NewJsonObj(R"({"a":{"b":1},"list":[{"n":1}]})");
  JsonObj nested = obj.GetJsonObj("a");
  // The write goes through to the parent, because GetJsonObj hands out the stored object itself;
  // the next step shows the same in the other direction.
  nested.Set("c", 2);
  EXPECT_EQ(R"({"a":{"b":1,"c":2},"list":[{"n":1}]})", obj.Dump());

  obj.Set("a/d", "x");
  EXPECT_EQ(R"({"b":1,"c":2,"d":"x"})", nested.Dump());

  JsonObj element = obj.GetJsonObj("list.0");
  element.Set("n", 5);
  EXPECT_EQ(5, obj.GetNumber("list.0/n"));

  // Copying a JsonObj copies the handle, so this is no snapshot: a change to either shows in both.
  JsonObj copy = obj;
  copy.Set("z", true);
  EXPECT_TRUE(obj.GetBool("z"));

  // A stored JsonObj becomes a nested object sharing its members.
  JsonObj child = NewJsonObj();
  obj.Set("child", child);
  child.Set("x", 1);
  EXPECT_EQ(1, obj.GetNumber("child/x"));
}

TEST(JsonObjValues, ProgramValuesAndTheirText) {
  JsonObj obj = NewJsonObj();
  obj.Set("level", int64_t{2});
  EXPECT_TRUE(jsons::isInt(obj.Get("level")));
  EXPECT_EQ(2, obj.GetNumber("level"));
  EXPECT_EQ(R"({"level":2})", obj.Dump());

  obj.Set("list", std::vector<std::string>{"b", "a"});
  obj.Set("big", 1e20);
  obj.Set("half", 2.5);
  obj.Set("text", "tab\there \"q\" é");
  // Keys come out sorted whatever the order of the Set calls, 1e20 is written without an exponent,
  // and é stays as it is while the tab and quotes are escaped.
  EXPECT_EQ(R"({"big":100000000000000000000,"half":2.5,"level":2,"list":["b","a"],)"
            R"("text":"tab\there \"q\" é"})",
            obj.Dump());

  // NaN has no JSON form. The whole dump then fails and gives an empty text, not a null in its
  // place.
  obj.Set("nan", std::nan(""));
  EXPECT_EQ("", obj.Dump());
  EXPECT_EQ("", obj.String());
  // Each bad value is cleared before the next is stored; otherwise the empty dump could still be
  // due to the earlier one.
  obj.Set("nan", nullptr);
  obj.Set("inf", std::numeric_limits<double>::infinity());
  EXPECT_EQ("", obj.Dump());
  obj.Set("inf", nullptr);
  // Invalid UTF-8 set by the program is not repaired, so writing fails; only text that is loaded
  // gets replacement characters.
  obj.Set("bad", std::string("\xff"));
  EXPECT_EQ("", obj.Dump());
}

TEST(JsonObjValues, IndentedText) {
  JsonObj obj = NewJsonObj(R"({"b":[1,{"x":null}],"a":{},"c":[],"d":"s"})");
  // Empty objects and arrays stay on one line, and a sits before b although the input has them the
  // other way round.
  EXPECT_EQ(
      "{\n"
      "  \"a\": {},\n"
      "  \"b\": [\n"
      "    1,\n"
      "    {\n"
      "      \"x\": null\n"
      "    }\n"
      "  ],\n"
      "  \"c\": [],\n"
      "  \"d\": \"s\"\n"
      "}",
      obj.String());
  EXPECT_EQ("{}", NewJsonObj().String());
}

TEST(JsonObjValues, AbsentObject) {
  JsonObj obj = NewJsonObj(R"({"a":1})");
  // A missing path gives an object with no storage behind it. It reads as empty and dumps as null,
  // where an object without members dumps as {}.
  JsonObj absent = obj.GetJsonObj("missing");
  EXPECT_TRUE(absent.IsAbsent());
  EXPECT_TRUE(absent.IsEmpty());
  EXPECT_EQ("null", absent.Dump());
  EXPECT_FALSE(absent.Has("a"));
  EXPECT_TRUE(absent.Get("a").isNull());
  // Loading into an absent object still checks the text and reports errors, but the members of a
  // good text are dropped.
  EXPECT_TRUE(absent.Load(R"({"a":1})").ok());
  EXPECT_EQ("null", absent.Dump());
  EXPECT_FALSE(absent.Load("[").ok());
  EXPECT_TRUE(NewJsonObj().IsEmpty());
  EXPECT_FALSE(obj.IsEmpty());
}

TEST(JsonLibrary, TypedGettersOnAnyRoot) {
  // The free functions start from any value, so a step such as .0 with no name indexes the root
  // array, and an empty path means the root itself.
  JsonValue root = value(R"([7,"s",true,[1],{"k":"v"}])");
  EXPECT_EQ(std::make_pair(7.0, true), jsons::GetNumber(root, ".0"));
  EXPECT_EQ(std::make_pair(std::string("s"), true), jsons::GetString(root, ".1"));
  EXPECT_EQ(std::make_pair(true, true), jsons::GetBool(root, ".2"));
  EXPECT_EQ(1u, jsons::GetSlice(root, ".3").first.size());
  EXPECT_TRUE(jsons::GetSlice(root, "").second);
  EXPECT_EQ("v", (*jsons::GetMap(root, ".4").first)["k"].text());
  // The wrong kind or a missing path gives the zero result and false.
  EXPECT_EQ(std::make_pair(0.0, false), jsons::GetNumber(root, ".1"));
  EXPECT_EQ(std::make_pair(std::string(), false), jsons::GetString(root, ".0"));
  EXPECT_EQ(std::make_pair(false, false), jsons::GetBool(root, ".9"));
  EXPECT_FALSE(jsons::GetMap(root, ".3").second);
  // The map comes as a pointer that is null on failure, so the flag or the pointer must be checked
  // before it is dereferenced.
  EXPECT_EQ(nullptr, jsons::GetMap(root, ".3").first);
}

TEST(JsonLibrary, KindTestsAndConversions) {
  const JsonValue null;
  EXPECT_FALSE(jsons::isBool(null) || jsons::isString(null) || jsons::isNumber(null) ||
               jsons::isMap(null) || jsons::isSlice(null));
  EXPECT_TRUE(jsons::isNumber(JsonValue(3)) && jsons::isInt(JsonValue(3)));
  EXPECT_TRUE(jsons::isNumber(JsonValue(0.5)) && !jsons::isInt(JsonValue(0.5)));
  EXPECT_TRUE(jsons::isMap(JsonValue(NewJsonObj())));
  // A default-made JsonObj converts to null, while one from NewJsonObj converts to a map.
  EXPECT_TRUE(JsonValue(JsonObj()).isNull());
  EXPECT_EQ(3.0, jsons::toNumber(JsonValue(3)));
  // Conversions do not parse or format: the text "3" gives 0, and the number 3 gives an empty
  // string.
  EXPECT_EQ(0.0, jsons::toNumber(JsonValue("3")));
  EXPECT_EQ("", jsons::toString(JsonValue(3)));
  EXPECT_FALSE(jsons::toBool(JsonValue("true")));
  // Unlike GetMap, toSlice gives a usable empty array for a value of another kind such as null, so
  // the result can be dereferenced here.
  EXPECT_TRUE(jsons::toSlice(null)->empty());
  JsonValue array = value("[1]");
  EXPECT_EQ(array.array(), jsons::toSlice(array));  // shared, not copied
  JsonObj obj = NewJsonObj();
  EXPECT_EQ(obj.Map(), jsons::toMap(JsonValue(obj)));
}

// Rebinding swaps the operation JsonObj works through; the typed getters do not use it.
class Rebinding : public ::testing::Test {
 protected:
  // Runs even when an assertion ends the test early. Without it, later tests in the same process
  // would go on using the stubs.
  void TearDown() override {
    jsons::Dump = jsons::dump;
    jsons::DumpIndent = jsons::dumpIndent;
    jsons::Load = jsons::load;
    jsons::Get = jsons::get;
    jsons::Set = jsons::set;
    jsons::Put = jsons::put;
  }
};

TEST_F(Rebinding, JsonObjCallsThroughTheReplaceableOperations) {
  // Made while the real operations are in place, so that it truly holds "x" for the GetString
  // check at the end.
  JsonObj obj = NewJsonObj(R"({"a":"x"})");
  // Each stub returns something the real operation would not give for this object, so a match
  // proves that the call went through the replaceable one.
  jsons::Dump = [](const JsonValue&) -> common::Result<std::string> { return std::string("D"); };
  jsons::DumpIndent = [](const JsonValue&) -> common::Result<std::string> { return common::Error{"no"}; };
  jsons::Get = [](const JsonValue&, std::string_view) { return Found(JsonValue("G"), true); };
  jsons::Set = [](const JsonValue&, std::string_view, const JsonValue&) {
    return Found(JsonValue("S"), false);
  };
  jsons::Put = [](const JsonValue&, std::string_view, const JsonValue&) {
    return Found(JsonValue("P"), true);
  };
  std::string loaded;
  // The stub refers to the local variable above, so it must not be called once the test body has
  // returned; TearDown replaces it.
  jsons::Load = [&](const jsons::ObjectPtr&, std::string_view t) -> common::Status {
    loaded = std::string(t);
    return {};
  };
  EXPECT_EQ("D", obj.Dump());
  EXPECT_EQ("", obj.String());
  EXPECT_EQ("G", obj.Get("nothing").text());
  EXPECT_TRUE(obj.Has("nothing"));
  EXPECT_EQ("S", obj.Set("a", 1).first.text());
  EXPECT_EQ("P", obj.Put("a", 1).first.text());
  EXPECT_TRUE(obj.Load(R"({"b":1})").ok());
  EXPECT_EQ(R"({"b":1})", loaded);
  // Get is still the stub that answers "G" for every path, so "x" here and the empty string below
  // show that GetString goes around it.
  EXPECT_EQ("x", obj.GetString("a"));
  EXPECT_EQ("", obj.GetString("nothing"));
}

// Answers are read as the host's own language reads JSON: each byte of an invalid UTF-8
// sequence in a string becomes U+FFFD, valid sequences stay, and so do unpaired surrogate
// escapes become U+FFFD.
TEST(JsonLenientText, InvalidUtf8BecomesReplacementCharacters) {
  const std::string R = "\xEF\xBF\xBD";  // U+FFFD
  struct Case {
    std::string in;
    std::optional<std::string> out;  // nothing: unchanged
  };
  const std::vector<Case> cases = {
      {"{\"a\":\"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80\"}", std::nullopt},
      {"{\"a\":\"" + R + "\"}", std::nullopt},  // a real U+FFFD is kept as it is
      {"{\"a\":\"caf\xE9\"}", "{\"a\":\"caf" + R + "\"}"},
      {"{\"caf\xE9\":1}", "{\"caf" + R + "\":1}"},
      {"[\"\xE2\x82\"]", "[\"" + R + R + "\"]"},           // cut short: one per byte
      {"[\"\xC0\xAF\"]", "[\"" + R + R + "\"]"},           // overlong
      {"[\"\xED\xA0\x80\"]", "[\"" + R + R + R + "\"]"},  // a surrogate in UTF-8
      {"[\"\xF4\x90\x80\x80\"]", "[\"" + R + R + R + R + "\"]"},  // past U+10FFFF
      {"[\"\x80x\xFF\"]", "[\"" + R + "x" + R + "\"]"},
      {"\xFF{}", R + "{}"},  // outside strings: still no JSON
      {R"(["\ud83d\ude00"])", std::nullopt},
      {R"(["\ud800"])", R"(["\ufffd"])"},
      {R"(["\udc00x"])", R"(["\ufffdx"])"},
      {R"(["\uD800\uD800\uDC00"])", R"(["\ufffd\uD800\uDC00"])"},
      {R"(["\\ud800"])", std::nullopt},  // an escaped backslash, then plain letters
      {R"(["a\"\ud800"])", R"(["a\"\ufffd"])"},
      {R"({"\ud800":1})", R"({"\ufffd":1})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(c.out, jsons::Repaired(c.in));
  }
}

TEST(JsonLenientText, LoadReadsStringsWithInvalidUtf8) {
  JsonObj obj = NewJsonObj();
  // The doubled backslash puts the escape itself into the JSON, so this one text covers an
  // unpaired escape, a raw bad byte in a value and one in a key.
  ASSERT_TRUE(obj.Load("{\"name\":\"caf\xE9\",\"x\":1,\"s\":\"\\udfff\",\"\xFF\":2}").ok());
  EXPECT_EQ("caf\xEF\xBF\xBD", obj.GetString("name"));
  EXPECT_EQ(1, obj.GetNumber("x"));
  EXPECT_EQ("\xEF\xBF\xBD", obj.GetString("s"));
  EXPECT_EQ(2, obj.GetNumber("\xEF\xBF\xBD"));
  // What was read is valid UTF-8 and can be written again.
  EXPECT_FALSE(obj.Dump().empty());
}

// The budget is 16 MiB plus ten bytes for each byte of text, up to 512 MiB: 1 MiB of text gives 26
// MiB, and the ceiling is reached at about 49.6 MiB.
TEST(JsonLoadBudget, GrowsWithTheTextUpToACeiling) {
  const size_t MiB = size_t{1} << 20;
  EXPECT_EQ(16 * MiB, jsons::LoadBudget(0));
  EXPECT_EQ(10 * MiB + 16 * MiB, jsons::LoadBudget(MiB));
  EXPECT_EQ(512 * MiB, jsons::LoadBudget(256 * MiB));
  // Ten times SIZE_MAX would wrap around, so this holds only if the ceiling is applied without
  // overflowing.
  EXPECT_EQ(512 * MiB, jsons::LoadBudget(SIZE_MAX));
}

// {} costs 3 bytes of text but an object and an array slot once read: a long list of them is
// refused by the budget before it is built, while answers of ordinary entries fit easily.
TEST(JsonLoadBudget, RefusesValuesThatWouldOutgrowTheText) {
  auto list = [](size_t n, const std::string& entry) {
    std::string text = "{\"data\":[";
    for (size_t i = 0; i < n; ++i) text += (i ? "," : "") + entry;
    return text + "]}";
  };
  JsonObj obj = NewJsonObj(R"({"keep":1})");
  // The text is 600,010 bytes, which allows about 22.8 million bytes, or some 114 for each {}. The
  // 20,000 entries further down have about 870 each, because the fixed 16 MiB is shared by fewer.
  common::Status refused = obj.Load(list(200000, "{}"));
  ASSERT_FALSE(refused.ok());
  // The caller can tell a refusal for size from a syntax error, which IsTooLarge must not claim.
  EXPECT_TRUE(jsons::IsTooLarge(refused.error())) << refused.error().text;
  EXPECT_EQ(R"({"keep":1})", obj.Dump());
  EXPECT_FALSE(jsons::IsTooLarge(common::Error{"json: invalid text"}));

  EXPECT_TRUE(obj.Load(list(20000, "{}")).ok());
  EXPECT_EQ(20000u, obj.GetSlice("data").size());
  const std::string entry =
      R"({"id":"6f1c2a9e-1111-2222-3333-444455556666","name":"orders-service",)"
      R"("request_host":"orders.example.test","upstream_url":"https://10.0.0.7:8443/api",)"
      R"("created_at":1500000000123})";
  // At 176 bytes an entry the text is about 8.85 MB, which allows some 2,100 bytes for each. The
  // new list replaces the shorter one under the same key.
  EXPECT_TRUE(obj.Load(list(50000, entry)).ok());
  EXPECT_EQ(50000u, obj.GetSlice("data").size());
}

}  // namespace
