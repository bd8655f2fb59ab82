// Validation: the rule words as the profile declares them, and the engine's walk on small
// records of its own.
#include <gtest/gtest.h>

#include <string>

#include "profile/document.h"

namespace profile {
namespace {

// The failure lines of a YAML profile, or "valid".
std::string Check(const std::string& yaml, const RecordType& root = ProfileType()) {
  Result<Document> doc = ReadYaml(yaml, root);
  if (!doc) return "READ " + doc.error().text;
  Status failed = Validate(*doc);
  return failed.ok() ? "valid" : failed.error().text;
}

std::string Line(const std::string& path, const std::string& tag) {
  const std::string step = path.substr(path.rfind('.') + 1);
  return "Key: '" + path + "' Error:Field validation for '" + step + "' failed on the '" + tag + "' tag";
}

// Everything required, and valid.
const std::string kValid =
    "service_name: orders\n"
    "space_name: dev\n"
    "org_name: acme\n"
    "service_provider_project_id: 0f8fad5b-d9cb-469f-a165-70867728950e\n"
    "deploy_target: stage1\n"
    "deploy_region: eu-1\n";
const std::string kEndpoint = "endpoints:\n  - public_dns: api\n    target_urls: [{url: 'https://backend'}]\n";

struct Case {
  const char* name;
  std::string yaml;
  std::string failures;
};
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class ProfileRules : public testing::TestWithParam<Case> {};

TEST_P(ProfileRules, Failures) { EXPECT_EQ(GetParam().failures, Check(GetParam().yaml)); }

INSTANTIATE_TEST_SUITE_P(
    Profile, ProfileRules,
    testing::Values(
        Case{"EmptyProfileFailsSevenTimes", "",
             Line("Profile.Service_name", "required") + "\n" + Line("Profile.Space_name", "required") + "\n" +
                 Line("Profile.Org_name", "required") + "\n" + Line("Profile.Service_provider_project_id", "required") +
                 "\n" + Line("Profile.Deploy_target", "required") + "\n" + Line("Profile.Deploy_region", "required") +
                 "\n" + Line("Profile.Endpoints", "required")},
        Case{"Valid", kValid + kEndpoint, "valid"},
        Case{"BlanksAreNotEmpty", "service_name: ' '\n" + kValid.substr(kValid.find('\n') + 1) + kEndpoint, "valid"},
        Case{"KeyInOtherLetterCaseIsSkipped", "Service_name: x\n" + kValid.substr(kValid.find('\n') + 1) + kEndpoint,
             Line("Profile.Service_name", "required")},
        Case{"EmptyEndpointsListIsPresent", kValid + "endpoints: []\n", "valid"},
        Case{"NullEndpoint", kValid + "endpoints: [~, {public_dns: a, target_urls: []}]\n",
             Line("Profile.Endpoints[0]", "required")},
        Case{"DeployTargetInOtherCase", kValid + kEndpoint + "deploy_target: Dev\n",
             Line("Profile.Deploy_target", "eq|eq|eq")},
        Case{"DeployTargetEmptyFailsOnRequiredOnly", kValid + kEndpoint + "deploy_target: ''\n",
             Line("Profile.Deploy_target", "required")},
        Case{"DeployTargets", kValid + kEndpoint + "deploy_target: product\n", "valid"},
        Case{"UpperCaseProjectId", kValid + kEndpoint + "service_provider_project_id: 0F8FAD5B-D9CB-469F-A165-70867728950E\n",
             Line("Profile.Service_provider_project_id", "uuid")},
        Case{"EndpointMembers", kValid + "endpoints:\n  - uaa: {}\n  - target_urls: [~, {url: backend}, {url: ''}, {url: 'http://x/#f'}]\n",
             Line("Profile.Endpoints[0].Public_dns", "required") + "\n" +
                 Line("Profile.Endpoints[0].Target_urls", "required") + "\n" +
                 Line("Profile.Endpoints[1].Public_dns", "required") + "\n" +
                 Line("Profile.Endpoints[1].Target_urls[0]", "required") + "\n" +
                 Line("Profile.Endpoints[1].Target_urls[1].Url", "url") + "\n" +
                 Line("Profile.Endpoints[1].Target_urls[2].Url", "required")},
        Case{"PresentForwarderAndCertMap",
             kValid + kEndpoint + "    distribution_forwarder: {brellum_db_url: db.local, openstack_url: 'https://os'}\n"
             "    cert_map: {certkey: k}\n",
             Line("Profile.Endpoints[0].Distribution_forwarder.Brellum_db_url", "url") + "\n" +
                 Line("Profile.Endpoints[0].Distribution_forwarder.Brellum_token", "required") + "\n" +
                 Line("Profile.Endpoints[0].Cert_map.Certcrt", "required")},
        Case{"EmptyForwarder", kValid + kEndpoint + "    distribution_forwarder: {}\n",
             Line("Profile.Endpoints[0].Distribution_forwarder.Brellum_db_url", "required") + "\n" +
                 Line("Profile.Endpoints[0].Distribution_forwarder.Brellum_token", "required") + "\n" +
                 Line("Profile.Endpoints[0].Distribution_forwarder.Openstack_url", "required")},
        Case{"EntriesWithoutDiveAreNotChecked",
             kValid + kEndpoint + "    request_tranformer: {header_to_replace: [{src: a}, ~]}\n"
             "    response_transformer: {header_to_replace: [{}], data_to_replace: [{src: x}]}\n"
             "cadf_rules:\n  - {rule: r, resource: x, value: v, sample_uri: /s, secrets: {response: {subs: [{dst: d}]}}}\n",
             "valid"},
        Case{"RateLimitsNeverFail", kValid + kEndpoint + "    rate_limit: {second: 0, minute: 4294967295, hour: 1}\n", "valid"},
        Case{"CadfRules",
             kValid + kEndpoint + "cadf_rules:\n  - ~\n  - {sample_uri: ''}\n  - {rule: r, resource: x, value: v, sample_uri: items}\n"
             "  - {rule: r, resource: x, value: v, sample_uri: '/v2/items?x=1'}\n",
             Line("Profile.Cadf_rules[1].Rule", "required") + "\n" + Line("Profile.Cadf_rules[1].Resource", "required") +
                 "\n" + Line("Profile.Cadf_rules[1].Value", "required") + "\n" +
                 Line("Profile.Cadf_rules[1].Sample_uri", "required") + "\n" +
                 Line("Profile.Cadf_rules[2].Sample_uri", "uri")},
        Case{"EmptyCadfRulesList", kValid + kEndpoint + "cadf_rules: []\n", "valid"}),
    [](const testing::TestParamInfo<Case>& param) { return param.param.name; });

TEST(ProfileRules, SameFailuresFromJson) {
  Result<Document> doc = ReadJson(R"({"Service_Name": "x", "endpoints": [null]})");
  ASSERT_TRUE(doc.ok());
  Status failed = Validate(*doc);
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(Line("Profile.Space_name", "required") + "\n" + Line("Profile.Org_name", "required") + "\n" +
                Line("Profile.Service_provider_project_id", "required") + "\n" +
                Line("Profile.Deploy_target", "required") + "\n" + Line("Profile.Deploy_region", "required") + "\n" +
                Line("Profile.Endpoints[0]", "required"),
            failed.error().text);
}

// A record of the engine's own, to reach the corners that the profile does not use.
constexpr Member kItemMembers[] = {
    {"Name", "name", "name", Kind::kText, nullptr, "required", ""},
};
constexpr RecordType kItem{"Item", kItemMembers, ""};

constexpr Member kProbeMembers[] = {
    {"Words", "words", "words", Kind::kTextList, nullptr, "omitempty,dive,required,eq=a|eq=b", ""},
    {"Present", "present", "present", Kind::kTextList, nullptr, "required", ""},
    {"Count", "count", "count", Kind::kUint32, nullptr, "gt=5", ""},
    {"Limit", "limit", "limit", Kind::kUint32, nullptr, "omitempty,gt=5", ""},
    {"Strange", "strange", "strange", Kind::kText, nullptr, "uuid|url,frobnicate=1", ""},
    {"Needed", "needed", "needed", Kind::kOptionalRecord, &kItem, "required", ""},
    {"Optional", "optional", "optional", Kind::kOptionalRecord, &kItem, "omitempty,dive", ""},
    {"Items", "items", "items", Kind::kRecordList, &kItem, "dive", ""},
    {"Maybe", "maybe", "maybe", Kind::kRecordList, &kItem, "omitempty,dive,required", ""},
};
constexpr RecordType kProbe{"Probe", kProbeMembers, ""};

TEST(RuleEngine, Walk) {
  EXPECT_EQ(Line("Probe.Present", "required") + "\n" + Line("Probe.Count", "gt") + "\n" +
                Line("Probe.Strange", "uuid|url") + "\n" + Line("Probe.Needed", "required"),
            Check("", kProbe));
  EXPECT_EQ(Line("Probe.Words[1]", "required") + "\n" + Line("Probe.Words[2]", "eq|eq") + "\n" +
                Line("Probe.Count", "gt") + "\n" + Line("Probe.Limit", "gt") + "\n" +
                Line("Probe.Strange", "frobnicate") + "\n" + Line("Probe.Needed.Name", "required") + "\n" +
                Line("Probe.Optional.Name", "required") + "\n" + Line("Probe.Items[1].Name", "required") + "\n" +
                Line("Probe.Maybe[0]", "required"),
            Check("words: [a, '', c, b]\npresent: []\ncount: 5\nlimit: 3\nstrange: 'http://x'\nneeded: {}\n"
                  "optional: {}\nitems: [~, {}]\nmaybe: [~]\n",
                  kProbe));
  EXPECT_EQ(Line("Probe.Strange", "frobnicate"),
            Check("present: [x]\ncount: 6\nstrange: 0f8fad5b-d9cb-469f-a165-70867728950e\nneeded: {name: n}\n", kProbe));
}

}  // namespace
}  // namespace profile
