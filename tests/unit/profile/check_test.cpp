// Checking with places: each failure of reading or of a rule at the line and column where it
// stands, from YAML and from JSON alike.
#include "profile/check.h"

#include <gtest/gtest.h>

#include <string>

namespace profile {
namespace {

// "LINE:COLUMN field rule: message" per finding, one per line.
std::string Findings(const std::string& text, Format format) {
  std::string out;
  for (const Finding& f : CheckProfile(text, format)) {
    out += std::to_string(f.mark.line) + ":" + std::to_string(f.mark.column) + " " + f.field + " " + f.rule +
           ": " + f.message + "\n";
  }
  return out;
}

std::string Rule(const std::string& path, const std::string& tag) {
  const std::string step = path.substr(path.rfind('.') + 1);
  return path + " " + tag + ": Key: '" + path + "' Error:Field validation for '" + step + "' failed on the '" +
         tag + "' tag\n";
}

struct Case {
  const char* name;
  Format format;
  std::string text;
  std::string findings;
};
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class CheckPlaces : public testing::TestWithParam<Case> {};

TEST_P(CheckPlaces, EachFailureAtItsPlace) {
  EXPECT_EQ(GetParam().findings, Findings(GetParam().text, GetParam().format));
}

INSTANTIATE_TEST_SUITE_P(
    Profiles, CheckPlaces,
    testing::Values(
        Case{"valid yaml", Format::kYaml,
             "service_name: s\nspace_name: sp\norg_name: o\n"
             "service_provider_project_id: 0f8fad5b-d9cb-469f-a165-70867728950e\n"
             "deploy_target: dev\ndeploy_region: r\nendpoints: []\n",
             ""},
        // A member written gets its key's place; one never written gets its record's (here
        // the root mapping, which starts after a comment line, and an endpoint entry).
        Case{"yaml rules", Format::kYaml,
             "# a profile\n"
             "service_name: s\n"
             "space_name: \"\"\n"
             "service_provider_project_id: ABC\n"
             "deploy_target: dev\n"
             "deploy_region: r\n"
             "endpoints:\n"
             "  - public_dns: d\n"
             "    target_urls:\n"
             "      - url: no-scheme\n"
             "  -   target_urls: []\n"
             "  - ~\n",
             "3:1 " + Rule("Profile.Space_name", "required") + "2:1 " + Rule("Profile.Org_name", "required") +
                 "4:1 " + Rule("Profile.Service_provider_project_id", "uuid") + "10:9 " +
                 Rule("Profile.Endpoints[0].Target_urls[0].Url", "url") + "11:7 " +
                 Rule("Profile.Endpoints[1].Public_dns", "required") + "12:5 " +
                 Rule("Profile.Endpoints[2]", "required")},
        // A member set through a merge key stands where the anchored mapping has it.
        Case{"yaml merge", Format::kYaml,
             "base: &b\n  deploy_target: Dev\n"
             "<<: *b\n"
             "service_name: s\nspace_name: sp\norg_name: o\n"
             "service_provider_project_id: 0f8fad5b-d9cb-469f-a165-70867728950e\n"
             "deploy_region: r\nendpoints: []\n",
             "2:3 " + Rule("Profile.Deploy_target", "eq|eq|eq")},
        Case{"json rules", Format::kJson,
             "{\n"
             "  \"service_name\": \"s\", \"space_name\": null,\n"
             "  \"org_name\": \"\xc3\xa9\", \"service_provider_project_id\": \"x\",\n"
             "  \"deploy_target\": \"dev\", \"deploy_region\": \"r\",\n"
             "  \"endpoints\": [ {\"public_dns\": \"d\", \"target_urls\": [null]} ]\n"
             "}\n",
             "2:24 " + Rule("Profile.Space_name", "required") + "3:20 " +
                 Rule("Profile.Service_provider_project_id", "uuid") + "5:54 " +
                 Rule("Profile.Endpoints[0].Target_urls[0]", "required")},
        Case{"empty yaml", Format::kYaml, "",
             "1:1 " + Rule("Profile.Service_name", "required") + "1:1 " + Rule("Profile.Space_name", "required") +
                 "1:1 " + Rule("Profile.Org_name", "required") + "1:1 " +
                 Rule("Profile.Service_provider_project_id", "required") + "1:1 " +
                 Rule("Profile.Deploy_target", "required") + "1:1 " + Rule("Profile.Deploy_region", "required") +
                 "1:1 " + Rule("Profile.Endpoints", "required")},
        // Reading failures: each conversion failure at its value, one syntax error at its place.
        Case{"yaml conversions", Format::kYaml, "service_name: s\nendpoints: 5\ncadf_rules:\n  - {rule: [1]}\n",
             "2:12  : yaml: line 2: cannot unmarshal !!int `5` into []profile.Endpoint\n"
             "4:12  : yaml: line 4: cannot unmarshal !!seq into string\n"},
        Case{"yaml syntax", Format::kYaml, "service_name: s\nendpoints: [a\n",
             "2:12  : yaml: line 2: did not find expected ',' or ']'\n"},
        Case{"json syntax", Format::kJson, "{\"service_name\": \"s\",\n  \"x\" 1}",
             "2:7  : json: line 2, column 7: invalid character '1' after object key\n"},
        Case{"json type", Format::kJson, "{\"endpoints\": [\n {\"public_dns\": 5}]}",
             "2:17  : json: cannot unmarshal number 5 into profile field Endpoint.public_dns of type string\n"}));

}  // namespace
}  // namespace profile
