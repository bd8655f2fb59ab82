// The JSON Schema made from the declarations. Whether it judges profiles as validation does
// is the agreement test's question (tests/schema); here: what each declaration becomes.
#include "profile/json_schema.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>

namespace profile {
namespace {

using Json = nlohmann::json;

TEST(JsonSchema, RootAndDefinitions) {
  const Json schema = Json::parse(JsonSchema("1.2.3"));
  EXPECT_EQ("https://json-schema.org/draft/2020-12/schema", schema["$schema"]);
  EXPECT_EQ("urn:kx:profile-schema:1.2.3", schema["$id"]);
  EXPECT_NE(std::string::npos, schema["description"].get<std::string>().find("kx 1.2.3"));
  EXPECT_EQ(Json::parse(R"(["service_name", "space_name", "org_name", "service_provider_project_id",
                            "deploy_target", "deploy_region", "endpoints"])"),
            schema["required"]);
  const Json& props = schema["properties"];
  EXPECT_EQ(Json::parse(R"(["dev", "stage1", "product"])"), props["deploy_target"]["enum"]);
  EXPECT_EQ(Json(1), props["service_name"]["minLength"]);
  EXPECT_EQ("array", props["endpoints"]["type"]);  // a present empty list is enough; null is not
  EXPECT_EQ(Json::parse(R"({"$ref": "#/$defs/Endpoint"})"), props["endpoints"]["items"]);
  // cadf_rules: omitempty, and null entries are skipped.
  EXPECT_EQ(Json::parse(R"(["array", "null"])"), props["cadf_rules"]["type"]);
  EXPECT_EQ(Json::parse(R"({"anyOf": [{"$ref": "#/$defs/CadfRule"}, {"type": "null"}]})"),
            props["cadf_rules"]["items"]);

  const Json& defs = schema["$defs"];
  // gt=0 after omitempty: 0 is the empty value, any other number is above 0.
  EXPECT_EQ(Json::parse(R"({"type": ["integer", "null"], "minimum": 0, "maximum": 4294967295,
                            "anyOf": [{"const": 0}, {"exclusiveMinimum": 0}],
                            "description": "Requests allowed per second; 0 or left out: no limit."})"),
            defs["RateLimit"]["properties"]["second"]);
  // Entries of a list without dive are never validated.
  EXPECT_FALSE(defs["HeaderToReplace-unvalidated"].contains("required"));
  EXPECT_FALSE(defs.contains("HeaderToReplace"));
  EXPECT_EQ(Json::parse(R"(["url"])"), defs["TargetUrl"]["required"]);
  // What JSON Schema cannot say is said in the description.
  EXPECT_NE(std::string::npos,
            defs["TargetUrl"]["properties"]["url"]["description"].get<std::string>().find("URL test"));
  EXPECT_NE(std::string::npos,
            defs["CadfRule"]["properties"]["sample_uri"]["description"].get<std::string>().find("URI test"));
}

// Every record and member is described, and no rule word is left unknown to the schema.
TEST(JsonSchema, EveryDeclarationDescribed) {
  const Json schema = Json::parse(JsonSchema("0.0.0"));
  const std::string text = schema.dump();
  EXPECT_EQ(std::string::npos, text.find("kx also applies the rule"));
  size_t described = 0;
  for (const auto& def : schema["$defs"]) {
    EXPECT_FALSE(def["description"].get<std::string>().empty());
    for (const auto& member : def["properties"]) {
      EXPECT_FALSE(member["description"].get<std::string>().empty());
      ++described;
    }
  }
  EXPECT_GT(described, 0u);
}

struct EmptyCase {
  Kind kind;
  const char* rules;
  bool passes;
};

TEST(JsonSchema, EmptyValueAgainstTheWords) {
  const EmptyCase cases[] = {
      {Kind::kText, "", true},
      {Kind::kText, "required", false},
      {Kind::kText, "uuid", false},  // the empty text is no uuid: absent fails too
      {Kind::kText, "omitempty,uuid", true},
      {Kind::kUint32, "gt=0", false},
      {Kind::kUint32, "omitempty,gt=0", true},
      {Kind::kTextList, "required", false},
      {Kind::kRecordList, "dive,required", true},
      {Kind::kOptionalRecord, "", true},
      {Kind::kOptionalRecord, "omitempty", true},
      {Kind::kOptionalRecord, "dive,omitempty", false},
      {Kind::kOptionalRecord, "required", false},
      {Kind::kRecord, "required", true},
  };
  for (const EmptyCase& c : cases) {
    EXPECT_EQ(c.passes, EmptyPasses(c.kind, c.rules)) << static_cast<int>(c.kind) << " " << c.rules;
  }
}

}  // namespace
}  // namespace profile
