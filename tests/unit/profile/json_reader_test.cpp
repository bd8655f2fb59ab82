// Reading JSON profiles: key matching, the type rules, null handling and syntax errors.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>

#include "profile/document.h"
#include "profile/json_syntax.h"

namespace profile {
namespace {

// Gives a reading result in a form that is easy to compare: the profile is read, written out by
// WriteJson, then parsed again by nlohmann and dumped. That last step drops the indentation and
// sorts the keys, so expected texts must be compact with keys in alphabetical order, such as
// "org_name" before "service_name" whatever order the input had.
std::string Read(const std::string& json) {
  Result<Document> doc = ReadJson(json);
  // The failure comes back as text, so an input refused by mistake shows its error in the
  // comparison instead of stopping the test.
  if (!doc) return "ERROR " + doc.error().text;
  // The parse throws if WriteJson ever produces malformed JSON, so each successful read also
  // checks the writer.
  return nlohmann::json::parse(WriteJson(*doc)).dump();
}

// The counterpart of Read for inputs that must be refused. An input that is accepted yields "no
// error", which matches no expected text and so fails the case.
std::string ErrorOf(const std::string& json) {
  Result<Document> doc = ReadJson(json);
  return doc ? "no error" : doc.error().text;
}

// One row for both suites below. For JsonReads `expected` is the compact, key-sorted JSON; for
// JsonFails it is the complete error text without the "ERROR " prefix. The name becomes part of
// the test's name, so within one instantiation it must be unique and made of letters, digits and
// underscores only.
struct Case {
  const char* name;
  std::string input;
  std::string expected;
};
// GoogleTest finds this overload by argument-dependent lookup when it prints a parameter; without
// it the struct would be shown as raw bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class JsonReads : public testing::TestWithParam<Case> {};

TEST_P(JsonReads, Document) { EXPECT_EQ(GetParam().expected, Read(GetParam().input)); }

// Written output leaves out empty values, so a case shows what was stored only when it is not
// empty: in NumbersInRange "second": 0 vanishes while 4294967295, the largest uint32, is kept.
// Null depends on the target: a text or number keeps what an earlier duplicate key gave it, a list
// or optional record is emptied, a null record entry stays null, and a null text entry becomes "".
INSTANTIATE_TEST_SUITE_P(
    Reading, JsonReads,
    testing::Values(
        Case{"EmptyObject", "{}", "{}"},
        Case{"KeysIgnoreLetterCase", R"({"SERVICE_NAME": "a", "Org_Name": "b"})",
             R"({"org_name":"b","service_name":"a"})"},
        Case{"UnknownKeysAreSkipped", R"({"x": [1, {"y": null}], "service_name": "a", "z": {"endpoints": 5}})",
             R"({"service_name":"a"})"},
        Case{"TransformerUnderItsJsonKey", R"({"endpoints": [{"request_transformer": {"header_to_add": ["a"]}}]})",
             R"({"endpoints":[{"request_transformer":{"header_to_add":["a"]}}]})"},
        Case{"MisspelledTransformerKeyIsSkipped", R"({"endpoints": [{"request_tranformer": {"header_to_add": ["a"]}}]})",
             R"({"endpoints":[{}]})"},
        Case{"NumbersInRange", R"({"endpoints": [{"rate_limit": {"second": 0, "minute": 4294967295, "hour": 7}}]})",
             R"({"endpoints":[{"rate_limit":{"hour":7,"minute":4294967295}}]})"},
        Case{"NullLeavesTextAndNumberUntouched",
             R"({"service_name": "a", "service_name": null, "endpoints": [{"rate_limit": {"second": 3, "second": null}}]})",
             R"({"endpoints":[{"rate_limit":{"second":3}}],"service_name":"a"})"},
        Case{"NullEmptiesListsAndRecords", R"({"endpoints": [{"uaa": {}, "uaa": null, "exempt_uri": ["a"], "exempt_uri": null}]})",
             R"({"endpoints":[{}]})"},
        Case{"NullEntries", R"({"endpoints": [null, {"exempt_uri": ["a", null]}], "cadf_rules": [null]})",
             R"({"cadf_rules":[null],"endpoints":[null,{"exempt_uri":["a",""]}]})"},
        Case{"NullRoot", "null", "{}"},
        Case{"Unicode", R"({"service_name": "caf\u00e9 \ud83d\ude00"})",
             "{\"service_name\":\"caf\xC3\xA9 \xF0\x9F\x98\x80\"}"},
        Case{"SecretsKeepResponseJson", R"({"cadf_rules": [{"secrets": {"response": {"json": ["$.a"]}}}]})",
             R"({"cadf_rules":[{"secrets":{"request":{},"response":{"json":["$.a"]}}}]})"}),
    [](const testing::TestParamInfo<Case>& param) { return param.param.name; });

// Separate from JsonReads because the body differs. Both tables below, Types and Syntax, run
// through its one test, and their prefixes keep the test names apart.
class JsonFails : public testing::TestWithParam<Case> {};

// The whole message is compared, so any change to wording, line or column in the reader has to be
// made in the tables too.
TEST_P(JsonFails, WithText) { EXPECT_EQ(GetParam().expected, ErrorOf(GetParam().input)); }

// Apart from the last row these inputs are well-formed JSON with a value of the wrong type. The
// message names the record and key, and quotes a number as it was written: 1e2 is refused for a
// uint32 although it equals 100. A wrong list is reported as []profile.Endpoint, a wrong entry in
// it as profile.Endpoint. The last row holds a type failure at column 18 and a syntax error at
// column 33; the later one is reported, so a type failure cannot be returned before the rest of
// the text has been checked.
INSTANTIATE_TEST_SUITE_P(
    Types, JsonFails,
    testing::Values(
        Case{"BoolForText", R"({"endpoints": [{"uaa": {"enable": true}}]})",
             "json: cannot unmarshal bool into profile field UAA.enable of type string"},
        Case{"NumberForText", R"({"service_name": 5})",
             "json: cannot unmarshal number 5 into profile field Profile.service_name of type string"},
        Case{"NegativeNumber", R"({"endpoints": [{"rate_limit": {"second": -1}}]})",
             "json: cannot unmarshal number -1 into profile field RateLimit.second of type uint32"},
        Case{"NumberTooLarge", R"({"endpoints": [{"rate_limit": {"minute": 4294967296}}]})",
             "json: cannot unmarshal number 4294967296 into profile field RateLimit.minute of type uint32"},
        Case{"Fraction", R"({"endpoints": [{"rate_limit": {"hour": 2.7}}]})",
             "json: cannot unmarshal number 2.7 into profile field RateLimit.hour of type uint32"},
        Case{"Exponent", R"({"endpoints": [{"rate_limit": {"hour": 1e2}}]})",
             "json: cannot unmarshal number 1e2 into profile field RateLimit.hour of type uint32"},
        Case{"StringForNumber", R"({"endpoints": [{"rate_limit": {"hour": "5"}}]})",
             "json: cannot unmarshal string into profile field RateLimit.hour of type uint32"},
        Case{"ObjectForList", R"({"endpoints": {}})",
             "json: cannot unmarshal object into profile field Profile.endpoints of type []profile.Endpoint"},
        Case{"ArrayForRecord", R"({"endpoints": [{"uaa": []}]})",
             "json: cannot unmarshal array into profile field Endpoint.uaa of type profile.UAA"},
        Case{"EntryOfWrongKind", R"({"endpoints": ["x"]})",
             "json: cannot unmarshal string into profile field Profile.endpoints of type profile.Endpoint"},
        Case{"TextEntryOfWrongKind", R"({"endpoints": [{"exempt_uri": [{}]}]})",
             "json: cannot unmarshal object into profile field Endpoint.exempt_uri of type string"},
        Case{"ArrayAtRoot", "[]", "json: cannot unmarshal array into profile value of type profile.Profile"},
        Case{"FirstFailureIsReported", R"({"service_name": 1, "org_name": true})",
             "json: cannot unmarshal number 1 into profile field Profile.service_name of type string"},
        Case{"SyntaxErrorWinsOverTypeFailure", R"({"service_name": 1, "org_name": x})",
             "json: line 1, column 33: invalid character 'x' looking for beginning of value"}),
    [](const testing::TestParamInfo<Case>& param) { return param.param.name; });

// Lines and columns count from 1, and the column is where the offending token starts: in {"a"
// null} it is 6, the 'n', not the end of the word. Input that ends too soon and nesting past the
// limit carry no place at all.
INSTANTIATE_TEST_SUITE_P(
    Syntax, JsonFails,
    testing::Values(
        Case{"EmptyText", "", "json: unexpected end of JSON input"},
        Case{"OnlyBlanks", " \n ", "json: unexpected end of JSON input"},
        Case{"ByteOrderMark", "\xEF\xBB\xBF{}",
             "json: line 1, column 1: invalid character U+FEFF (byte-order mark) looking for beginning of value"},
        Case{"Truncated", R"({"service_name": "a",)", "json: unexpected end of JSON input"},
        Case{"UnclosedString", R"({"service_name": "a)", "json: unexpected end of JSON input"},
        Case{"BadValue", "{\n  \"a\": x}", "json: line 2, column 8: invalid character 'x' looking for beginning of value"},
        Case{"CommaInsteadOfKey", "{,}", "json: line 1, column 2: invalid character ',' looking for beginning of object key string"},
        Case{"TrailingCommaInObject", R"({"a": 1,})",
             "json: line 1, column 9: invalid character '}' looking for beginning of object key string"},
        Case{"TrailingCommaInArray", "[1,]", "json: line 1, column 4: invalid character ']' looking for beginning of value"},
        Case{"MissingColon", R"({"a" 1})", "json: line 1, column 6: invalid character '1' after object key"},
        Case{"MissingComma", R"({"a": "b" "c": 1})",
             "json: line 1, column 11: invalid character '\"' after object key:value pair"},
        Case{"MissingCommaInArray", "[1 2]", "json: line 1, column 4: invalid character '2' after array element"},
        Case{"SecondValue", "{} {}", "json: line 1, column 4: invalid character '{' after top-level value"},
        Case{"LeadingZero", "01", "json: line 1, column 2: invalid character '1' after top-level value"},
        Case{"BrokenLiteral", R"({"a": tru})", "json: line 1, column 10: invalid character '}' in literal"},
        Case{"BrokenNumber", "[-a]", "json: line 1, column 3: invalid character 'a' in numeric literal"},
        Case{"ControlCharacterInString", "[\"a\x01\"]", "json: line 1, column 4: invalid character U+0001 in string literal"},
        Case{"InvalidUtf8InString", "[\"\xFF\"]", "json: line 1, column 3: invalid UTF-8 byte 0xff in string literal"},
        Case{"SingleQuote", "['a']", "json: line 1, column 2: invalid character '\\'' looking for beginning of value"},
        Case{"DeepNesting", std::string(20000, '['), "json: exceeded max depth of 10000"},
        // Broken inside a token (the lexer) or a whole token out of place (the parser).
        Case{"FractionWithoutDigits", "[1.]", "json: line 1, column 4: invalid character ']' in numeric literal"},
        Case{"ExponentWithoutDigits", "{\"a\": 1e}", "json: line 1, column 9: invalid character '}' in numeric literal"},
        Case{"BadEscape", "[\"a\\x\"]", "json: line 1, column 5: invalid character 'x' in string literal"},
        Case{"LiteralRunsOn", "[truex]", "json: line 1, column 6: invalid character 'x' after array element"},
        Case{"NumberAsKey", "{1: 2}", "json: line 1, column 2: invalid character '1' looking for beginning of object key string"},
        Case{"StringAfterString", "[\"a\" \"b\"]", "json: line 1, column 6: invalid character '\"' after array element"},
        Case{"LiteralAfterKey", "{\"a\" null}", "json: line 1, column 6: invalid character 'n' after object key"},
        Case{"ColonInArray", "[1:2]", "json: line 1, column 3: invalid character ':' after array element"},
        Case{"StrayByteAfterValue", "{} \xC3\xA9", "json: line 1, column 4: invalid character U+00E9 after top-level value"}),
    [](const testing::TestParamInfo<Case>& param) { return param.param.name; });

// Where the reader stops decides the wording: after a whole token out of place, or on a byte
// that broke off the token it was in.
TEST(JsonTokens, EndsWholeToken) {
  // `end` counts the bytes consumed, so the last byte read is input[end - 1]. `whole` says whether
  // that byte completes a token. "[1 2]" with 4 ends on the 2, a whole number; with 3 it ends on
  // the blank, which is no token. "[1.]" with 4 ends on the ']' that cut the number short.
  struct TokenCase {
    std::string input;
    size_t end;
    bool whole;
  } cases[] = {
      {"{,}", 2, true},           {"[1 2]", 4, true},          {"01", 2, true},
      {"{\"a\" null}", 9, true},  {"[1 true]", 7, true},       {"{\"a\" \"b\"}", 8, true},
      {"[-1.5e+3 :", 10, true},   {"[\"\\u00e9\" 1", 11, true}, {"[\"a\\\"\"]", 6, true},
      {"[1.]", 4, false},         {"[-a]", 3, false},          {"[1e]", 4, false},
      {"[tru]", 5, false},        {"[truex]", 6, false},       {"[nul", 4, false},
      {"[\"a\\x\"]", 5, false},   {"[\"a\x01\"]", 4, false},    {"[\"\xFF\"]", 3, false},
      {"[\"\\uD800\"]", 9, false}, {"['a']", 2, false},         {"{} \xC3\xA9", 4, false},
      {"[1 2]", 3, false},        {"[1 2]", 0, false},         {"[1 2]", 9, false},
  };
  // The last rows pass 0 and 9 for a text of five bytes, so an `end` with nothing before it or
  // past the text must give false. EXPECT rather than ASSERT lets the remaining rows run after a
  // mismatch.
  for (const auto& c : cases) EXPECT_EQ(c.whole, EndsWholeJsonToken(c.input, c.end)) << c.input << " " << c.end;
}

// Exact matches come before matches that ignore letter case.
constexpr Member kCaseMembers[] = {
    {"Lower", "lower", "abc", Kind::kText, nullptr, "", ""},
    {"Upper", "upper", "ABC", Kind::kText, nullptr, "", ""},
};
// A record whose two keys differ in letter case alone, with "abc" declared first; the test below
// depends on that order.
constexpr RecordType kCaseRecord{"Case", kCaseMembers, ""};

TEST(JsonKeys, ExactMatchFirstThenIgnoringCase) {
  // The input gives "ABC" first although "abc" is declared first. If the first match ignoring case
  // won, "exact upper" would land in "abc" and then be overwritten by "exact lower", leaving "ABC"
  // unset.
  Result<Document> doc = ReadJson(R"({"ABC": "exact upper", "abc": "exact lower"})", kCaseRecord);
  // ASSERT leaves the test here on failure, so *doc is not reached without a document.
  ASSERT_TRUE(doc.ok()) << doc.error().text;
  // Compared as WriteJson gives it, not through Read, whose sorting would put "ABC" before "abc"
  // and hide that members are written in declaration order rather than input order.
  EXPECT_EQ("{\n    \"abc\": \"exact lower\",\n    \"ABC\": \"exact upper\"\n}", WriteJson(*doc));
  // "Abc" equals neither key exactly, so the match ignoring case decides, and it takes the first
  // declared member, "abc".
  doc = ReadJson(R"({"Abc": "folded"})", kCaseRecord);
  ASSERT_TRUE(doc.ok()) << doc.error().text;
  // The member that was not set is left out, which shows the value went to one member and not to
  // both.
  EXPECT_EQ("{\n    \"abc\": \"folded\"\n}", WriteJson(*doc));
}

}  // namespace
}  // namespace profile
