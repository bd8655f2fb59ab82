// Writing the JSON form: layout, member order, what is left out, and string escapes.
#include <gtest/gtest.h>

#include <string>

#include "profile/document.h"
#include "profile/json_writer.h"

namespace profile {
namespace {

std::string Written(const std::string& yaml) {
  Result<Document> doc = ReadYaml(yaml);
  if (!doc) return "ERROR " + doc.error().text;
  return WriteJson(*doc);
}

TEST(JsonWriter, FragmentLayout) {
  EXPECT_EQ(
      "{\n"
      "    \"service_name\": \"orders\",\n"
      "    \"endpoints\": [\n"
      "        {\n"
      "            \"public_dns\": \"orders-api\",\n"
      "            \"exempt_uri\": [\n"
      "                \"/health\"\n"
      "            ],\n"
      "            \"rate_limit\": {\n"
      "                \"second\": 10\n"
      "            }\n"
      "        }\n"
      "    ]\n"
      "}",
      Written("service_name: orders\nendpoints:\n  - rate_limit: {second: 10}\n    exempt_uri: [/health]\n"
              "    public_dns: orders-api\n"));
}

// The writer copies declared keys without escaping: every key of every record must be
// written the same way escaped or not.
void ExpectPlainKeys(const RecordType& type) {
  for (const Member& m : type.members) {
    std::string escaped;
    AppendJsonString(escaped, m.json_key);
    const std::string key(m.json_key);  // named: a temporary here trips GCC 12's -Wrestrict
    EXPECT_EQ("\"" + key + "\"", escaped) << type.name << "." << m.name;
    if (m.record != nullptr) ExpectPlainKeys(*m.record);
  }
}

TEST(JsonWriter, DeclaredKeysNeedNoEscaping) { ExpectPlainKeys(ProfileType()); }

TEST(JsonWriter, EmptyDocumentIsAnEmptyObject) { EXPECT_EQ("{}", Written("")); }

TEST(JsonWriter, MembersInDeclaredOrderWithEmptyOnesLeftOut) {
  EXPECT_EQ(
      "{\n"
      "    \"service_name\": \"s\",\n"
      "    \"space_name\": \"p\",\n"
      "    \"org_name\": \"o\",\n"
      "    \"service_provider_project_id\": \"i\",\n"
      "    \"deploy_target\": \"dev\",\n"
      "    \"deploy_region\": \"r\"\n"
      "}",
      Written("deploy_region: r\ndeploy_target: dev\nservice_provider_project_id: i\norg_name: o\nspace_name: p\n"
              "service_name: s\nendpoints: []\ncadf_rules:\nspare: x\n"));
}

TEST(JsonWriter, RequestIsWrittenWheneverSecretsIsPresent) {
  EXPECT_EQ(
      "{\n"
      "    \"cadf_rules\": [\n"
      "        {\n"
      "            \"secrets\": {\n"
      "                \"request\": {},\n"
      "                \"response\": {\n"
      "                    \"header\": [\n"
      "                        \"h\"\n"
      "                    ],\n"
      "                    \"json\": [\n"
      "                        \"j\"\n"
      "                    ]\n"
      "                }\n"
      "            }\n"
      "        },\n"
      "        {\n"
      "            \"secrets\": {\n"
      "                \"request\": {}\n"
      "            }\n"
      "        },\n"
      "        {}\n"
      "    ]\n"
      "}",
      Written("cadf_rules:\n  - secrets: {response: {json: [j], header: [h]}}\n  - secrets: {}\n  - {}\n"));
}

TEST(JsonWriter, NullEntriesAndEmptyTexts) {
  EXPECT_EQ(
      "{\n"
      "    \"endpoints\": [\n"
      "        null,\n"
      "        {\n"
      "            \"exempt_uri\": [\n"
      "                \"\",\n"
      "                \"x\"\n"
      "            ]\n"
      "        }\n"
      "    ],\n"
      "    \"cadf_rules\": [\n"
      "        null\n"
      "    ]\n"
      "}",
      Written("endpoints: [~, {exempt_uri: [~, x]}]\ncadf_rules: [~]\n"));
}

TEST(JsonWriter, TransformerUnderItsJsonKey) {
  EXPECT_EQ(
      "{\n"
      "    \"endpoints\": [\n"
      "        {\n"
      "            \"request_transformer\": {\n"
      "                \"header_to_replace\": [\n"
      "                    {\n"
      "                        \"src\": \"a\"\n"
      "                    }\n"
      "                ]\n"
      "            }\n"
      "        }\n"
      "    ]\n"
      "}",
      Written("endpoints:\n  - request_tranformer:\n      header_to_replace: [{src: a}]\n"));
}

TEST(JsonWriter, PiecesMakeTheWholeText) {
  std::string yaml = "endpoints:\n";
  for (int i = 0; i < 3000; ++i) yaml += "  - public_dns: endpoint-number-" + std::to_string(i) + "\n";
  Result<Document> doc = ReadYaml(yaml);
  ASSERT_TRUE(doc.ok());
  std::string joined;
  int pieces = 0;
  WriteJson(*doc, [&](std::string_view piece) {
    joined.append(piece);
    ++pieces;
  });
  EXPECT_GT(pieces, 1);
  EXPECT_EQ(WriteJson(*doc), joined);
}

struct Escape {
  std::string text;
  std::string json;
};

class JsonStrings : public testing::TestWithParam<Escape> {};

TEST_P(JsonStrings, Escaped) {
  std::string out;
  AppendJsonString(out, GetParam().text);
  EXPECT_EQ(GetParam().json, out);
}

INSTANTIATE_TEST_SUITE_P(
    Escapes, JsonStrings,
    testing::Values(Escape{"plain text", "\"plain text\""}, Escape{"", "\"\""},
                    Escape{"a\"b\\c", "\"a\\\"b\\\\c\""}, Escape{"\n\r\t", "\"\\n\\r\\t\""},
                    Escape{"<a href=\"x\">&amp;</a>", "\"\\u003ca href=\\\"x\\\"\\u003e\\u0026amp;\\u003c/a\\u003e\""},
                    Escape{std::string("\x00\x01\x08\x0c\x1f\x7f", 6), "\"\\u0000\\u0001\\u0008\\u000c\\u001f\x7f\""},
                    Escape{"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "\"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80\""},
                    Escape{"\xE2\x80\xA8 \xE2\x80\xA9", "\"\\u2028 \\u2029\""},
                    Escape{"a\xFF" "b", "\"a\\ufffdb\""},
                    Escape{"\xC3", "\"\\ufffd\""},
                    Escape{"\xC0\xAF", "\"\\ufffd\\ufffd\""},
                    Escape{"\xED\xA0\x80", "\"\\ufffd\\ufffd\\ufffd\""},
                    Escape{"\xF4\x90\x80\x80", "\"\\ufffd\\ufffd\\ufffd\\ufffd\""},
                    Escape{"\xE2\x82" "x", "\"\\ufffd\\ufffdx\""}));

}  // namespace
}  // namespace profile
