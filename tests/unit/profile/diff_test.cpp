// The differences between a local profile and the service's description of it.
#include "profile/diff.h"

#include <gtest/gtest.h>

#include <string>

namespace profile {
namespace {

// "path: file | service" per difference.
std::string Differences(const std::string& yaml, const std::string& service) {
  Result<Document> doc = ReadYaml(yaml);
  if (!doc) return "READ " + doc.error().text;
  Result<std::vector<Difference>> found = Diff(*doc, service);
  if (!found) return "FAILED " + found.error().text;
  std::string out;
  for (const Difference& d : *found) out += d.path + ": " + d.file + " | " + d.service + "\n";
  return out;
}

const std::string kFile =
    "service_name: orders\n"
    "deploy_target: dev\n"
    "endpoints:\n"
    "  - public_dns: api\n"
    "    target_urls: [{url: 'https://a', path: [/x]}]\n"
    "    rate_limit: {second: 10}\n";

struct Case {
  const char* name;
  std::string yaml;
  std::string service;
  std::string differences;
};
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class ProfileDiff : public testing::TestWithParam<Case> {};

TEST_P(ProfileDiff, MemberByMember) {
  EXPECT_EQ(GetParam().differences, Differences(GetParam().yaml, GetParam().service));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ProfileDiff,
    testing::Values(
        // Members the service adds itself, and empty values on its side, are no differences;
        // keys are matched as the JSON reader matches them.
        Case{"same", kFile,
             R"({"id": "7", "name": "orders", "created_at": 1, "Service_Name": "orders", "deploy_target": "dev",
                 "space_name": "", "org_name": null, "cadf_rules": [],
                 "endpoints": [{"public_dns": "api", "target_urls": [{"url": "https://a", "path": ["/x"]}],
                                "rate_limit": {"second": 10, "minute": 0}, "extra": true}]})",
             ""},
        Case{"changed values", kFile,
             R"({"service_name": "orders", "deploy_target": "product",
                 "endpoints": [{"public_dns": "api", "target_urls": [{"url": "https://b", "path": ["/x", "/y"]}],
                                "rate_limit": {"second": 11}}]})",
             "deploy_target: \"dev\" | \"product\"\n"
             "endpoints.0.target_urls.0.url: \"https://a\" | \"https://b\"\n"
             "endpoints.0.target_urls.0.path.1:  | \"/y\"\n"
             "endpoints.0.rate_limit.second: 10 | 11\n"},
        Case{"only on one side", kFile,
             R"({"service_name": "orders", "deploy_region": "eu", "deploy_target": "dev",
                 "endpoints": [{"public_dns": "api", "target_urls": [{"url": "https://a", "path": ["/x"]}]},
                               {"public_dns": "two"}]})",
             "deploy_region:  | \"eu\"\n"
             "endpoints.0.rate_limit: {\"second\":10} | \n"
             "endpoints.1:  | {\"public_dns\":\"two\"}\n"},
        // Not registered: the whole file, member by member at the top.
        Case{"nothing registered", kFile, "{}",
             "service_name: \"orders\" | \n"
             "deploy_target: \"dev\" | \n"
             "endpoints: [{\"public_dns\":\"api\",\"target_urls\":[{\"url\":\"https://a\",\"path\":[\"/x\"]}],"
             "\"rate_limit\":{\"second\":10}}] | \n"},
        Case{"kinds that disagree", "service_name: s\nendpoints: [{public_dns: a}]\n",
             R"({"service_name": ["s"], "endpoints": {"public_dns": "a"}})",
             "service_name: \"s\" | [\"s\"]\n"
             "endpoints: [{\"public_dns\":\"a\"}] | {\"public_dns\":\"a\"}\n"},
        Case{"not an object", kFile, "[1]", "FAILED the service's answer is not a JSON object"},
        Case{"not json", kFile, "<html>", "FAILED the service's answer is not a JSON object"}));

// {"service_name": [[...]]} with `levels` containers in all, the outer object counted.
std::string Nested(size_t levels) {
  std::string answer = "{\"service_name\": ";
  answer.append(levels - 1, '[');
  answer.append(levels - 1, ']');
  answer += "}";
  return answer;
}

// Showing a value recurses per level: an answer nested far past the limit is refused, not
// shown, and one at the limit is still compared.
TEST(ProfileDiffDepth, RefusesAnswersNestedTooDeeply) {
  const std::string file = "service_name: s\n";
  EXPECT_EQ("FAILED the service's answer nests too deeply", Differences(file, Nested(100000)));
  EXPECT_EQ("FAILED the service's answer nests too deeply", Differences(file, Nested(513)));
  const std::string at_limit = Differences(file, Nested(512));
  EXPECT_EQ(0u, at_limit.rfind("service_name: \"s\" | [[", 0)) << at_limit.substr(0, 60);
}

}  // namespace
}  // namespace profile
