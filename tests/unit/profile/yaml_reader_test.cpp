// Reading YAML profiles: typing of scalars, anchors and merges, encodings, and every kind of
// failure with its exact text.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>

#include "profile/document.h"
#include "profile/yaml_scalar.h"

namespace profile {
namespace {

// The document as JSON with sorted keys: a whole-document comparison that ignores layout.
std::string Read(const std::string& yaml) {
  Result<Document> doc = ReadYaml(yaml);
  if (!doc) return "ERROR " + doc.error().text;
  return nlohmann::json::parse(WriteJson(*doc)).dump();
}

std::string ErrorOf(const std::string& yaml) {
  Result<Document> doc = ReadYaml(yaml);
  return doc ? "no error" : doc.error().text;
}

struct Case {
  const char* name;
  std::string yaml;
  std::string json;
};
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class YamlReads : public testing::TestWithParam<Case> {};

TEST_P(YamlReads, Document) { EXPECT_EQ(GetParam().json, Read(GetParam().yaml)); }

INSTANTIATE_TEST_SUITE_P(
    Reading, YamlReads,
    testing::Values(
        Case{"EmptyText", "", "{}"},
        Case{"OnlyComments", "# nothing here\n   # at all\n", "{}"},
        Case{"EmptyDocument", "---\n", "{}"},
        Case{"NullRoot", "~\n", "{}"},
        Case{"PlainText", "service_name: orders\n", R"({"service_name":"orders"})"},
        Case{"TextKeepsWrittenForm",
             "service_name: true\nspace_name: 0123\norg_name: 1.50\ndeploy_region: 0x1F\n",
             R"({"deploy_region":"0x1F","org_name":"1.50","service_name":"true","space_name":"0123"})"},
        Case{"EnableTrueIsText", "endpoints:\n  - uaa:\n      enable: true\n",
             R"({"endpoints":[{"uaa":{"enable":"true"}}]})"},
        Case{"NullLeavesTextEmpty", "service_name: ~\nspace_name: null\norg_name:\ndeploy_region: NULL\n", "{}"},
        Case{"QuotedNullIsText", "service_name: \"null\"\nspace_name: '~'\n",
             R"({"service_name":"null","space_name":"~"})"},
        Case{"KeysMatchExactly", "Service_name: orders\nSERVICE_NAME: x\nunknown: [1, {a: b}]\n", "{}"},
        Case{"MisspelledTransformerKeyIsRead", "endpoints:\n  - request_tranformer:\n      header_to_add: [a]\n",
             R"({"endpoints":[{"request_transformer":{"header_to_add":["a"]}}]})"},
        Case{"CorrectlySpelledTransformerKeyIsSkipped",
             "endpoints:\n  - request_transformer:\n      header_to_add: [a]\n", R"({"endpoints":[{}]})"},
        Case{"IntegerForms",
             "endpoints:\n  - rate_limit: {second: 0123, minute: 0x1F, hour: 0b101}\n"
             "  - rate_limit: {second: 1:20, minute: 1_000, hour: +7}\n"
             "  - rate_limit: {second: 4294967295, minute: 0, hour: ~}\n",
             R"({"endpoints":[{"rate_limit":{"hour":5,"minute":31,"second":83}},)"
             R"({"rate_limit":{"hour":7,"minute":1000,"second":80}},)"
             R"({"rate_limit":{"second":4294967295}}]})"},
        Case{"FloatsAreCutTowardZero",
             "endpoints:\n  - rate_limit: {second: 2.7, minute: 1.5e3, hour: 1:30.9}\n"
             "  - rate_limit: {second: !!float 3, minute: -0.0, hour: 4294967295.5}\n",
             R"({"endpoints":[{"rate_limit":{"hour":90,"minute":1500,"second":2}},)"
             R"({"rate_limit":{"hour":4294967295,"second":3}}]})"},
        Case{"ExplicitIntTagOnQuotedText", "endpoints:\n  - rate_limit: {second: !!int \"7\"}\n",
             R"({"endpoints":[{"rate_limit":{"second":7}}]})"},
        Case{"NullItems",
             "endpoints:\n  - ~\n  -\n  - exempt_uri: [a, ~, '', null]\ncadf_rules: [null]\n",
             R"({"cadf_rules":[null],"endpoints":[null,null,{"exempt_uri":["a","","",""]}]})"},
        Case{"EmptyMappingMakesRecordPresent", "endpoints:\n  - uaa: {}\n    cert_map:\n",
             R"({"endpoints":[{"uaa":{}}]})"},
        Case{"BlockScalars", "service_name: |\n  two\n  lines\nspace_name: >\n  folded\n  text\n",
             R"({"service_name":"two\nlines\n","space_name":"folded text\n"})"},
        Case{"LaterDuplicateKeyWins", "service_name: a\nservice_name: b\n", R"({"service_name":"b"})"},
        Case{"OnlyTheFirstDocument", "service_name: a\n---\nservice_name: b\n", R"({"service_name":"a"})"},
        Case{"ScalarAlias", "x: &name orders\nservice_name: *name\nspace_name: *name\n",
             R"({"service_name":"orders","space_name":"orders"})"},
        Case{"ListAndRecordAliases",
             "x: &paths [/a, /b]\ny: &uaa {enable: on, skip_paths: *paths}\n"
             "endpoints:\n  - exempt_uri: *paths\n    uaa: *uaa\n  - uaa: *uaa\n",
             R"({"endpoints":[{"exempt_uri":["/a","/b"],"uaa":{"enable":"on","skip_paths":["/a","/b"]}},)"
             R"({"uaa":{"enable":"on","skip_paths":["/a","/b"]}}]})"},
        Case{"AnchorOnAMemberValueIsReadToo", "service_name: &n orders\nspace_name: *n\n",
             R"({"service_name":"orders","space_name":"orders"})"},
        Case{"MergeOneMapping", "base: &b {service_name: a, org_name: o}\n<<: *b\nservice_name: c\n",
             R"({"org_name":"o","service_name":"c"})"},
        Case{"ExplicitKeyBeforeMergeStillWins", "base: &b {service_name: a, org_name: o}\nservice_name: c\n<<: *b\n",
             R"({"org_name":"o","service_name":"c"})"},
        Case{"MergeSequenceEarlierWins",
             "a: &a {service_name: a1}\nb: &b {service_name: b1, org_name: b2}\n<<: [*a, *b]\n",
             R"({"org_name":"b2","service_name":"a1"})"},
        Case{"MergeInlineMappings", "<<: [{service_name: x}, {service_name: y, org_name: z}]\n",
             R"({"org_name":"z","service_name":"x"})"},
        Case{"MergeOfAMergingMapping",
             "a: &a {service_name: a, org_name: a}\nb: &b {<<: *a, org_name: b}\n<<: *b\n",
             R"({"org_name":"b","service_name":"a"})"},
        Case{"MergeAliasToSequenceOfMappings",
             "a: &a {service_name: a}\nb: &b {org_name: b}\nboth: &both [*a, *b]\n<<: *both\n",
             R"({"org_name":"b","service_name":"a"})"},
        Case{"MergeIntoEndpoints",
             "d: &d\n  uaa: {enable: x}\n  exempt_uri: [/h]\nendpoints:\n  - <<: *d\n    public_dns: a\n"
             "  - <<: *d\n    exempt_uri: []\n",
             R"({"endpoints":[{"exempt_uri":["/h"],"public_dns":"a","uaa":{"enable":"x"}},{"uaa":{"enable":"x"}}]})"},
        Case{"QuotedMergeKeyIsAnOrdinaryKey", "a: &a {service_name: a}\n\"<<\": *a\n", "{}"},
        Case{"Utf8ByteOrderMark", "\xEF\xBB\xBFservice_name: caf\xC3\xA9\n",
             "{\"service_name\":\"caf\xC3\xA9\"}"},
        // Values are taken from the text where they stand verbatim, and decoded otherwise.
        Case{"QuotedAndEscaped",
             "service_name: 'it''s'\norg_name: \"a\\tb \\u00e9\"\nspace_name: \"plain quoted\"\ndeploy_region: ''\n",
             "{\"org_name\":\"a\\tb \xC3\xA9\",\"service_name\":\"it's\",\"space_name\":\"plain quoted\"}"},
        Case{"MultiLinePlainScalar", "service_name: two\n  lines\norg_name: next\n",
             R"({"org_name":"next","service_name":"two lines"})"},
        Case{"CarriageReturns", "service_name: a\r\norg_name: 'b c'\r\nspace_name: d\r\n",
             R"({"org_name":"b c","service_name":"a","space_name":"d"})"},
        Case{"TagsAndAnchorsBeforeValues", "service_name: !!str tagged\norg_name: &a anchored\nspace_name: *a\n",
             R"({"org_name":"anchored","service_name":"tagged","space_name":"anchored"})"},
        Case{"ValuesAfterMultiByteCharacters",
             "x: \xE2\x82\xAC\xE2\x82\xAC \xF0\x9F\x98\x80\nservice_name: after\norg_name: '\xC3\xA9t\xC3\xA9'\nspace_name: z\n",
             "{\"org_name\":\"\xC3\xA9t\xC3\xA9\",\"service_name\":\"after\",\"space_name\":\"z\"}"}),
    [](const testing::TestParamInfo<Case>& param) { return param.param.name; });

std::string Utf16(const std::u16string& text, bool little_endian) {
  std::string out = little_endian ? "\xFF\xFE" : "\xFE\xFF";
  for (char16_t c : text) {
    const char hi = static_cast<char>(c >> 8), lo = static_cast<char>(c & 0xFF);
    out += little_endian ? lo : hi;
    out += little_endian ? hi : lo;
  }
  return out;
}

TEST(YamlEncodings, Utf16ByteOrderMarks) {
  const std::u16string text = u"service_name: caf\u00e9 \U0001F600\nspace_name: s\n";
  const std::string expected = "{\"service_name\":\"caf\xC3\xA9 \xF0\x9F\x98\x80\",\"space_name\":\"s\"}";
  EXPECT_EQ(expected, Read(Utf16(text, true)));
  EXPECT_EQ(expected, Read(Utf16(text, false)));
}

TEST(YamlEncodings, ManyValuesAmongMultiByteCharacters) {
  std::string yaml = "endpoints:\n";
  std::string json = "{\"endpoints\":[";
  for (int i = 0; i < 300; ++i) {
    const std::string n = std::to_string(i);
    yaml += "  - public_dns: h\xC3\xB6st-" + n + "  # \xE2\x82\xAC\n    exempt_uri: [\"/\xC3\xA9/" + n + "\", x" + n + "]\n";
    json += std::string(i ? "," : "") + "{\"exempt_uri\":[\"/\xC3\xA9/" + n + "\",\"x" + n + "\"],\"public_dns\":\"h\xC3\xB6st-" + n + "\"}";
  }
  EXPECT_EQ(json + "]}", Read(yaml));
}

// A large profile must not be copied value by value: verbatim values point into the text.
TEST(YamlStorage, OnlyDecodedValuesAreCopied) {
  Result<Document> doc = ReadYaml("\xEF\xBB\xBF# caf\xC3\xA9\nservice_name: orders\norg_name: 'acme corp'\nspace_name: \"a\\tb\"\n");
  ASSERT_TRUE(doc.ok());
  EXPECT_EQ("a\tb", doc->text);
  EXPECT_EQ("orders", doc->Text(doc->slots[0]));
  EXPECT_EQ("acme corp", doc->Text(doc->slots[2]));
  EXPECT_EQ("a\tb", doc->Text(doc->slots[1]));
}

TEST(YamlEncodings, SyntaxErrorLineInUtf16) {
  EXPECT_EQ("yaml: line 2: mapping values are not allowed in this context",
            ErrorOf(Utf16(u"service_name: a\n org_name: b\n", true)));
}

class YamlFails : public testing::TestWithParam<Case> {};

TEST_P(YamlFails, WithText) { EXPECT_EQ(GetParam().json, ErrorOf(GetParam().yaml)); }

INSTANTIATE_TEST_SUITE_P(
    Conversion, YamlFails,
    testing::Values(
        Case{"NegativeNumber", "endpoints:\n  - rate_limit:\n      second: -1\n",
             "yaml: unmarshal errors:\n  line 3: cannot unmarshal !!int `-1` into uint32"},
        Case{"NumberTooLarge", "endpoints:\n  - rate_limit: {minute: 4294967296}\n",
             "yaml: unmarshal errors:\n  line 2: cannot unmarshal !!int `4294967296` into uint32"},
        Case{"HugeNumber", "endpoints:\n  - rate_limit: {minute: 123456789012345678901234567890}\n",
             "yaml: unmarshal errors:\n  line 2: cannot unmarshal !!int `1234567...` into uint32"},
        Case{"TextForNumberIsShortened", "endpoints:\n  - rate_limit: {second: not-a-number}\n",
             "yaml: unmarshal errors:\n  line 2: cannot unmarshal !!str `not-a-n...` into uint32"},
        Case{"TenBytesAreShownWhole", "endpoints:\n  - rate_limit: {second: abcdefghij}\n",
             "yaml: unmarshal errors:\n  line 2: cannot unmarshal !!str `abcdefghij` into uint32"},
        Case{"ElevenBytesAreShortened", "endpoints:\n  - rate_limit: {second: abcdefghijk}\n",
             "yaml: unmarshal errors:\n  line 2: cannot unmarshal !!str `abcdefg...` into uint32"},
        Case{"QuotedNumberIsText", "endpoints:\n  - rate_limit: {second: \"5\"}\n",
             "yaml: unmarshal errors:\n  line 2: cannot unmarshal !!str `5` into uint32"},
        Case{"BoolForNumber", "endpoints:\n  - rate_limit: {second: yes}\n",
             "yaml: unmarshal errors:\n  line 2: cannot unmarshal !!bool `yes` into uint32"},
        Case{"NegativeFraction", "endpoints:\n  - rate_limit: {second: -0.5}\n",
             "yaml: unmarshal errors:\n  line 2: cannot unmarshal !!float `-0.5` into uint32"},
        Case{"Infinity", "endpoints:\n  - rate_limit: {second: .inf, minute: .NaN}\n",
             "yaml: unmarshal errors:\n  line 2: cannot unmarshal !!float `.inf` into uint32\n"
             "  line 2: cannot unmarshal !!float `.NaN` into uint32"},
        Case{"ExplicitStrTag", "endpoints:\n  - rate_limit: {second: !!str 5}\n",
             "yaml: unmarshal errors:\n  line 2: cannot unmarshal !!str `5` into uint32"},
        Case{"LocalTag", "endpoints:\n  - rate_limit: {second: !seconds 5}\n",
             "yaml: unmarshal errors:\n  line 2: cannot unmarshal !seconds `5` into uint32"},
        Case{"SequenceForText", "service_name: [a]\n",
             "yaml: unmarshal errors:\n  line 1: cannot unmarshal !!seq into string"},
        Case{"MappingForText", "service_name:\n  a: b\n",
             "yaml: unmarshal errors:\n  line 2: cannot unmarshal !!map into string"},
        Case{"MappingForList", "endpoints: {a: b}\n",
             "yaml: unmarshal errors:\n  line 1: cannot unmarshal !!map into []profile.Endpoint"},
        Case{"ScalarForList", "endpoints: none\n",
             "yaml: unmarshal errors:\n  line 1: cannot unmarshal !!str `none` into []profile.Endpoint"},
        Case{"ScalarForRecord", "endpoints:\n  - uaa: yes\n",
             "yaml: unmarshal errors:\n  line 2: cannot unmarshal !!bool `yes` into profile.UAA"},
        Case{"ScalarEntryForRecordList", "endpoints: [5]\n",
             "yaml: unmarshal errors:\n  line 1: cannot unmarshal !!int `5` into profile.Endpoint"},
        Case{"SequenceEntryForTextList", "endpoints:\n  - exempt_uri: [[a], {b: c}]\n",
             "yaml: unmarshal errors:\n  line 2: cannot unmarshal !!seq into string\n"
             "  line 2: cannot unmarshal !!map into string"},
        Case{"SequenceAtRoot", "- a\n", "yaml: unmarshal errors:\n  line 1: cannot unmarshal !!seq into profile.Profile"},
        Case{"ScalarAtRoot", "hello\n",
             "yaml: unmarshal errors:\n  line 1: cannot unmarshal !!str `hello` into profile.Profile"},
        Case{"ReadingGoesOnInDocumentOrder",
             "service_name: [x]\nendpoints:\n  - public_dns: {a: 1}\n    rate_limit: {hour: -2}\n"
             "    exempt_uri: fine\norg_name: ok\n",
             "yaml: unmarshal errors:\n  line 1: cannot unmarshal !!seq into string\n"
             "  line 3: cannot unmarshal !!map into string\n"
             "  line 4: cannot unmarshal !!int `-2` into uint32\n"
             "  line 5: cannot unmarshal !!str `fine` into []string"},
        Case{"FailureThroughAliasShowsTheAnchorLine", "x: &bad [1]\n\nservice_name: *bad\n",
             "yaml: unmarshal errors:\n  line 1: cannot unmarshal !!seq into string"}),
    [](const testing::TestParamInfo<Case>& param) { return param.param.name; });

INSTANTIATE_TEST_SUITE_P(
    Syntax, YamlFails,
    testing::Values(
        Case{"MappingValueInPlainScalar", "service_name: a: b\n",
             "yaml: line 1: mapping values are not allowed in this context"},
        Case{"BadIndentation", "service_name: a\n org_name: b\n",
             "yaml: line 2: mapping values are not allowed in this context"},
        Case{"Tab", "endpoints:\n\t- a\n", "yaml: line 2: found character that cannot start any token"},
        Case{"SequenceInsideMapping", "service_name: a\n- b\n", "yaml: line 2: did not find expected key"},
        Case{"UnclosedFlowSequenceReportsWhereItBegan", "service_name: a\nendpoints: [a, b\n\n\n",
             "yaml: line 2: did not find expected ',' or ']'"},
        Case{"UnclosedQuoteReportsWhereItBegan", "service_name: a\norg_name: \"abc\n",
             "yaml: line 2: found unexpected end of stream"},
        Case{"UnclosedFlowMappingAtEnd", "{a: 1", "yaml: line 1: did not find expected ',' or '}'"},
        Case{"InvalidUtf8", "service_name: a\norg_name: \xFF\n", "yaml: line 2: invalid leading UTF-8 octet"},
        Case{"ControlCharacter", "service_name: \x01\n", "yaml: line 1: control characters are not allowed"},
        Case{"UnknownAnchor", "service_name: *nowhere\n", "yaml: line 1: unknown anchor 'nowhere' referenced"},
        Case{"RecursiveAlias", "endpoints: &e [*e]\n", "yaml: line 1: anchor 'e' value contains itself"},
        Case{"RecursiveAliasUnderUnknownKey", "x: &x {y: *x}\n", "yaml: line 1: anchor 'x' value contains itself"},
        Case{"MergeOfAScalar", "<<: plain\n",
             "yaml: line 1: map merge requires map or sequence of maps as the value"},
        Case{"MergeOfASequenceOfScalars", "<<: [a]\n",
             "yaml: line 1: map merge requires map or sequence of maps as the value"},
        Case{"MergeOfAliasToScalar", "a: &a x\n<<: *a\n",
             "yaml: line 2: map merge requires map or sequence of maps as the value"},
        Case{"ExplicitTagThatDoesNotFit", "service_name: !!int abc\n",
             "yaml: line 1: cannot decode !!str `abc` as a !!int"}),
    [](const testing::TestParamInfo<Case>& param) { return param.param.name; });

// The first document is read to its end before conversion failures are reported, so a
// syntax error anywhere in it wins; what follows the document's end is never read.
INSTANTIATE_TEST_SUITE_P(
    FirstDocumentToItsEnd, YamlFails,
    testing::Values(
        Case{"ScalarThenMappingLine", "just text\nkey: value\n",
             "yaml: line 2: mapping values are not allowed in this context"},
        Case{"PlainScalarOverLines", "just\ntext\n  more: x\n",
             "yaml: line 3: mapping values are not allowed in this context"},
        Case{"BlockSequenceThenMappingLine", "- a\nkey: value\n", "yaml: line 2: did not find expected '-' indicator"},
        Case{"QuotedScalarThenUnclosedQuote", "'text'\n\"open\n",
             "yaml: line 2: found unexpected end of stream"},
        Case{"TypeFailureThenSyntaxErrorDeeper", "service_name: [x]\nendpoints:\n  - uaa: a: b\n",
             "yaml: line 3: mapping values are not allowed in this context"},
        // A flow collection at the top ends the document: the line after it is a new one.
        Case{"FlowSequenceEndsTheDocument", "[a, b]\nkey: value\n",
             "yaml: unmarshal errors:\n  line 1: cannot unmarshal !!seq into profile.Profile"},
        Case{"SecondDocumentIsNotRead", "just text\n---\nkey: [\n",
             "yaml: unmarshal errors:\n  line 1: cannot unmarshal !!str `just text` into profile.Profile"},
        Case{"SecondDocumentAfterAValidOne", "service_name: a\n...\n{: [\n\t", "no error"}),
    [](const testing::TestParamInfo<Case>& param) { return param.param.name; });

// Hostile texts end in the error of the limit that stops the work, before it is done (a
// replay of every alias would not end within CTest's time-out).
class YamlHostile : public testing::Test {
 protected:
  void ExpectStoppedByALimit(const std::string& yaml, const std::string& error) {
    EXPECT_EQ(error, ErrorOf(yaml));
  }
};

TEST_F(YamlHostile, AliasBombThroughNestedLists) {
  // 100 aliases per level over three nested lists: a million text entries.
  std::string yaml = "p: &p [";
  for (int i = 0; i < 100; ++i) yaml += "x,";
  yaml += "x]\nt: &t {url: u, path: *p}\ne: &e {target_urls: [";
  for (int i = 0; i < 100; ++i) yaml += "*t,";
  yaml += "*t]}\nendpoints: [";
  for (int i = 0; i < 100; ++i) yaml += "*e,";
  yaml += "*e]\n";
  ExpectStoppedByALimit(yaml, "yaml: document contains excessive aliasing");
}

TEST_F(YamlHostile, MergeBomb) {
  // Each level merges the previous one ten times: 10^9 replays at the ninth level.
  std::string yaml = "m0: &m0 {service_name: a, org_name: b}\n";
  // Numbers are named before they are joined: a literal joined onto a temporary string trips
  // GCC 12's -Wrestrict at -O3.
  for (int level = 1; level <= 9; ++level) {
    const std::string n = std::to_string(level), previous = std::to_string(level - 1);
    yaml += "m" + n + ": &m" + n + " {<<: [";
    for (int i = 0; i < 10; ++i) yaml += (i ? ", *m" : "*m") + previous;
    yaml += "]}\n";
  }
  yaml += "<<: *m9\n";
  ExpectStoppedByALimit(yaml, "yaml: document contains excessive aliasing");
}

TEST_F(YamlHostile, LongMergeChain) {
  std::string yaml = "m0: &m0 {service_name: a}\n";
  for (int i = 1; i <= 2000; ++i) {
    const std::string n = std::to_string(i), previous = std::to_string(i - 1);
    yaml += "m" + n + ": &m" + n + " {<<: *m" + previous + "}\n";
  }
  yaml += "<<: *m2000\n";
  ExpectStoppedByALimit(yaml, "yaml: exceeded max depth of 1000");
}

TEST_F(YamlHostile, DeepNesting) {
  ExpectStoppedByALimit("x: " + std::string(200000, '['), "yaml: line 1: exceeded max depth of 10000");
  std::string block;
  for (int i = 0; i < 20000; ++i) block += "- ";
  ExpectStoppedByALimit("x:\n  " + block + "x\n", "yaml: line 2: exceeded max depth of 10000");
}

TEST_F(YamlHostile, ModerateReuseIsAllowed) {
  // A defaults block merged into two thousand endpoints stays well inside the allowance.
  std::string yaml =
      "d: &d\n  uaa: {enable: 'true', skip_paths: [/a, /b, /c]}\n  rate_limit: {second: 1, minute: 2, hour: 3}\n"
      "endpoints:\n";
  for (int i = 0; i < 2000; ++i) yaml += "  - <<: *d\n    public_dns: e" + std::to_string(i) + "\n";
  Result<Document> doc = ReadYaml(yaml);
  ASSERT_TRUE(doc.ok()) << doc.error().text;
}

struct ScalarCase {
  const char* text;
  ScalarType type;
};

class YamlScalarTypes : public testing::TestWithParam<ScalarCase> {};

TEST_P(YamlScalarTypes, Resolve) { EXPECT_EQ(GetParam().type, ResolvePlain(GetParam().text)) << GetParam().text; }

INSTANTIATE_TEST_SUITE_P(
    Yaml11, YamlScalarTypes,
    testing::Values(ScalarCase{"", ScalarType::kNull}, ScalarCase{"~", ScalarType::kNull},
                    ScalarCase{"Null", ScalarType::kNull}, ScalarCase{"nULL", ScalarType::kStr},
                    ScalarCase{"y", ScalarType::kBool}, ScalarCase{"NO", ScalarType::kBool},
                    ScalarCase{"On", ScalarType::kBool}, ScalarCase{"oFF", ScalarType::kStr},
                    ScalarCase{"TRUE", ScalarType::kBool}, ScalarCase{"yes!", ScalarType::kStr},
                    ScalarCase{"-12_345", ScalarType::kInt}, ScalarCase{"0b_1", ScalarType::kInt},
                    ScalarCase{"0b2", ScalarType::kStr}, ScalarCase{"0777", ScalarType::kInt},
                    ScalarCase{"0778", ScalarType::kStr}, ScalarCase{"0xbeEF", ScalarType::kInt},
                    ScalarCase{"0x", ScalarType::kStr}, ScalarCase{"190:20:30", ScalarType::kInt},
                    ScalarCase{"1:60", ScalarType::kStr}, ScalarCase{"0:20", ScalarType::kStr},
                    ScalarCase{"1.", ScalarType::kFloat}, ScalarCase{".5", ScalarType::kFloat},
                    ScalarCase{".", ScalarType::kStr}, ScalarCase{"6.8523015e+5", ScalarType::kFloat},
                    ScalarCase{"1e5", ScalarType::kStr}, ScalarCase{"1.2.3", ScalarType::kStr},
                    ScalarCase{"190:20:30.15", ScalarType::kFloat}, ScalarCase{"-.Inf", ScalarType::kFloat},
                    ScalarCase{".NaN", ScalarType::kFloat}, ScalarCase{"-.nan", ScalarType::kStr},
                    ScalarCase{"+", ScalarType::kStr}, ScalarCase{"2001-12-14", ScalarType::kStr}));

TEST(YamlNumbers, Values) {
  IntValue v;
  ASSERT_TRUE(ParseYamlInt("190:20:30", v));
  EXPECT_EQ(685230u, v.magnitude);
  ASSERT_TRUE(ParseYamlInt("-0b1010_0111", v));
  EXPECT_TRUE(v.negative);
  EXPECT_EQ(167u, v.magnitude);
  ASSERT_TRUE(ParseYamlInt("99999999999999999999999", v));
  EXPECT_EQ(UINT64_MAX, v.magnitude);
  double d = 0;
  ASSERT_TRUE(ParseYamlFloat("190:20:30.15", d));
  EXPECT_DOUBLE_EQ(685230.15, d);
  ASSERT_TRUE(ParseYamlFloat("-1_000.5e-1", d));
  EXPECT_DOUBLE_EQ(-100.05, d);
}

}  // namespace
}  // namespace profile
