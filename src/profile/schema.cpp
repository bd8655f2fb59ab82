/*
 * Builds the tree of record declarations at compile time. Helpers fill arrays of members, Declare
 * wraps each array with a name, and later arrays point to earlier records, up to kProfile, which
 * ProfileType hands out. A member's index in its array is also its slot offset within a record,
 * its place in the JSON output and its turn in validation, so moving a member changes all of these
 * together. FindYamlKey and FindJsonKey turn a key into that index.
 */
#include "profile/schema.h"

namespace profile {
namespace {

// Most members share one key for YAML and JSON.
constexpr Member Text(std::string_view name, std::string_view key, std::string_view rules, std::string_view about) {
  return {name, key, key, Kind::kText, nullptr, rules, about};
}
// The rule words reach the validator as written here, and their order matters: it applies them
// from left to right and stops at the first that fails.
constexpr Member Uint32(std::string_view name, std::string_view key, std::string_view rules,
                        std::string_view about) {
  return {name, key, key, Kind::kUint32, nullptr, rules, about};
}
// Words before a dive test the list as a whole, words after it test each text in the list. An
// empty rule string accepts an absent list as well as a present one.
constexpr Member TextList(std::string_view name, std::string_view key, std::string_view rules,
                          std::string_view about) {
  return {name, key, key, Kind::kTextList, nullptr, rules, about};
}
// The address of `type` is stored, so it must be a record that lives as long as the program, such
// as the constants below; a temporary would leave the member pointing nowhere. The validator
// enters the entries only when the rules contain dive.
constexpr Member RecordList(std::string_view name, std::string_view key, const RecordType& type,
                            std::string_view rules, std::string_view about) {
  return {name, key, key, Kind::kRecordList, &type, rules, about};
}
// The rules matter only while the record is absent: absence passes with no words or with omitempty
// ahead of any dive, and otherwise counts as a failure. A present record has its members checked
// whatever the words say.
constexpr Member Optional(std::string_view name, std::string_view key, const RecordType& type,
                          std::string_view rules, std::string_view about) {
  return {name, key, key, Kind::kOptionalRecord, &type, rules, about};
}
// There is no parameter for rules because the validator goes straight into a record held by value
// and applies no words to the member itself.
constexpr Member ByValue(std::string_view name, std::string_view key, const RecordType& type,
                         std::string_view about) {
  return {name, key, key, Kind::kRecord, &type, "", about};
}

// N comes from the array's own length, so adding a member needs no count to be updated.
template <size_t N>
constexpr RecordType Declare(std::string_view name, const Member (&members)[N], std::string_view about) {
  // Readers keep one bit for each member in a 32-bit mask; a record with 33 members would not fit,
  // and this stops the build instead.
  static_assert(N <= kMaxMembers);
  // The span refers to the caller's array without copying it, which is why the member arrays are
  // named constants and not temporaries.
  return {name, std::span<const Member>(members), about};
}

// Leaf records first: a record refers only to records declared above it. The texts after the
// rule words describe the members in the JSON Schema that `profile schema` prints.

constexpr Member kSubMembers[] = {
    Text("Src", "src", "required", "The value to find."),
    Text("Dst", "dst", "required", "The value put in its place."),
};
constexpr RecordType kSub = Declare("Sub", kSubMembers, "One substitution in a secret's response.");

// The name "json" is lower case unlike its neighbours, and validation paths show names exactly as
// spelt here. Subs has omitempty but no dive, so the validator looks at the list and not at its
// entries.
constexpr Member kResponseMembers[] = {
    TextList("Header", "header", "", "Response headers that hold secrets."),
    RecordList("Subs", "subs", kSub, "omitempty", "Substitutions applied to the secret values of the response."),
    TextList("json", "json", "", "Members of a JSON response body that hold secrets."),
};
constexpr RecordType kResponse = Declare("Response", kResponseMembers, "Where a response carries secrets.");

constexpr Member kRequestMembers[] = {
    TextList("Header", "header", "", "Request headers that hold secrets."),
    TextList("Form", "form", "", "Form fields of the request body that hold secrets."),
};
constexpr RecordType kRequest = Declare("Request", kRequestMembers, "Where a request carries secrets.");

// Request lives inside its owner and cannot be absent, while Response can be; omitempty lets the
// absent one pass.
constexpr Member kSecretsMembers[] = {
    ByValue("Request", "request", kRequest, "Secrets in the request; always written, as {} when empty."),
    Optional("Response", "response", kResponse, "omitempty", "Secrets in the response."),
};
constexpr RecordType kSecrets =
    Declare("Secrets", kSecretsMembers, "The secrets an audit event must not show, in requests and responses.");

constexpr Member kUserTokenFieldMembers[] = {
    TextList("Cookie", "cookie", "", "Cookies that carry the user's token."),
};
constexpr RecordType kUserTokenField =
    Declare("UserTokenField", kUserTokenFieldMembers, "Where a request carries the user's token.");

constexpr Member kUserSpaceIdFiledMembers[] = {
    TextList("Header", "header", "", "Headers that carry the user's space id."),
    TextList("Body", "body", "", "Body members that carry the user's space id."),
    TextList("Cookie", "cookie", "", "Cookies that carry the user's space id."),
    TextList("Query", "query", "", "Query parameters that carry the user's space id."),
};
constexpr RecordType kUserSpaceIdFiled =
    Declare("UserSpaceIdFiled", kUserSpaceIdFiledMembers, "Where a request carries the user's space id.");

// The optional records have no rule words, which for an absent record has the same effect as
// omitempty. Sample_uri is tested in two steps: an empty text fails at required and is reported
// once, without reaching uri, while "/v2/items?x=1" passes both.
constexpr Member kCadfRuleMembers[] = {
    Text("Rule", "rule", "required", "The rule's name."),
    Text("Resource", "resource", "required", "The resource the audited requests act on."),
    Text("Value", "value", "required", "The value recorded for the audited requests."),
    Optional("User_space_id_field", "user_space_id_field", kUserSpaceIdFiled, "",
             "Where the user's space id is found."),
    Optional("User_token_field", "user_token_field", kUserTokenField, "", "Where the user's token is found."),
    Optional("Secrets", "secrets", kSecrets, "", "Values kept out of the audit events."),
    Text("Sample_uri", "sample_uri", "required,uri", "A request URI the rule applies to, as a request line holds it."),
};
constexpr RecordType kCadfRule =
    Declare("CadfRule", kCadfRuleMembers, "A CADF audit rule: which requests are audited and how.");

// A value of 0 ends at omitempty and passes without reaching gt=0; a value of 5 goes on to gt=0
// and passes because 5 > 0.
constexpr Member kRateLimitMembers[] = {
    Uint32("Second", "second", "omitempty,gt=0", "Requests allowed per second; 0 or left out: no limit."),
    Uint32("Minute", "minute", "omitempty,gt=0", "Requests allowed per minute; 0 or left out: no limit."),
    Uint32("Hour", "hour", "omitempty,gt=0", "Requests allowed per hour; 0 or left out: no limit."),
};
constexpr RecordType kRateLimit = Declare("RateLimit", kRateLimitMembers, "The endpoint's rate limits.");

constexpr Member kDataToReplaceMembers[] = {
    Text("Src", "src", "required", "The data to find."),
    Text("Dst", "dst", "required", "The data put in its place."),
};
constexpr RecordType kDataToReplace =
    Declare("DataToReplace", kDataToReplaceMembers, "One replacement in a response body.");

// Src has no rule words, so it may be empty, while Name and Dst may not.
constexpr Member kHeaderToReplaceMembers[] = {
    Text("Name", "name", "required", "The header's name."),
    Text("Src", "src", "", "The value to find."),
    Text("Dst", "dst", "required", "The value put in its place."),
};
// Both transformers below point to this one record, so a change to its members affects request and
// response headers alike.
constexpr RecordType kHeaderToReplace =
    Declare("HeaderToReplace", kHeaderToReplaceMembers, "One header value to replace.");

constexpr Member kResponseTransformerMembers[] = {
    RecordList("Header_to_replace", "header_to_replace", kHeaderToReplace, "omitempty", "Response headers to change."),
    TextList("Header_to_remove", "header_to_remove", "", "Response headers to remove."),
    TextList("Header_to_add", "header_to_add", "", "Response headers to add."),
    RecordList("Data_to_replace", "data_to_replace", kDataToReplace, "omitempty", "Body data to change."),
};
constexpr RecordType kResponseTransformer = Declare("ResponseTransformer", kResponseTransformerMembers,
                                                    "Header and data changes applied to responses.");

constexpr Member kRequestTransformerMembers[] = {
    RecordList("Header_to_replace", "header_to_replace", kHeaderToReplace, "omitempty", "Request headers to change."),
    TextList("Header_to_remove", "header_to_remove", "", "Request headers to remove."),
    TextList("Header_to_add", "header_to_add", "", "Request headers to add."),
};
constexpr RecordType kRequestTransformer =
    Declare("RequestTransformer", kRequestTransformerMembers, "Header changes applied to requests.");

// These words count only when the certificate is present: leaving out the whole record is accepted
// by the endpoint, but giving one part without the other fails required.
constexpr Member kCertMapMembers[] = {
    Text("Certcrt", "certcrt", "required", "The certificate."),
    Text("Certkey", "certkey", "required", "The certificate's private key."),
};
constexpr RecordType kCertMap = Declare("CertMap", kCertMapMembers, "The endpoint's certificate.");

constexpr Member kDistributionForwarderMembers[] = {
    Text("Brellum_db_url", "brellum_db_url", "required,url", "The URL of the document database."),
    Text("Brellum_token", "brellum_token", "required", "The token for the document database."),
    Text("Openstack_url", "openstack_url", "required,url", "The OpenStack URL."),
};
constexpr RecordType kDistributionForwarder =
    Declare("DistributionForwarder", kDistributionForwarderMembers, "Where the endpoint's traffic is also forwarded.");

// Enable is a text and not a number or flag, and without rule words the validator accepts whatever
// it holds, the empty text included.
constexpr Member kUaaMembers[] = {
    Text("Enable", "enable", "", "Whether UAA checks the endpoint's requests; a text (true is read as \"true\")."),
    TextList("Skip_paths", "skip_paths", "", "Paths UAA does not check."),
};
constexpr RecordType kUaa = Declare("UAA", kUaaMembers, "The endpoint's UAA settings.");

constexpr Member kTargetUrlMembers[] = {
    Text("Url", "url", "required,url", "The upstream URL."),
    TextList("Path", "path", "", "Paths routed to this URL."),
};
constexpr RecordType kTargetUrl = Declare("TargetUrl", kTargetUrlMembers, "One upstream URL with its paths.");

// For Target_urls the first required wants the list to be present, dive moves to the entries, and
// the second required makes a null entry fail. With a null in second place the path ends in
// Target_urls[1] and the tag is required. A present list without entries passes, as there is
// nothing to dive into.
constexpr Member kEndpointMembers[] = {
    Text("Public_dns", "public_dns", "required", "The public DNS name the endpoint answers under."),
    RecordList("Target_urls", "target_urls", kTargetUrl, "required,dive,required", "The upstream URLs."),
    Optional("Uaa", "uaa", kUaa, "", "UAA settings."),
    Optional("Distribution_forwarder", "distribution_forwarder", kDistributionForwarder, "omitempty",
             "Distribution forwarding."),
    Optional("Cert_map", "cert_map", kCertMap, "omitempty", "The certificate."),
    // The YAML key keeps the historical misspelling; the JSON key is spelled correctly.
    {"Request_tranformer", "request_tranformer", "request_transformer", Kind::kOptionalRecord,
     &kRequestTransformer, "omitempty", "Changes to requests (YAML key: request_tranformer)."},
    Optional("Response_transformer", "response_transformer", kResponseTransformer, "omitempty",
             "Changes to responses."),
    TextList("Exempt_uri", "exempt_uri", "", "URIs exempt from the endpoint's checks."),
    Optional("Rate_limit", "rate_limit", kRateLimit, "omitempty", "Rate limits."),
};
constexpr RecordType kEndpoint = Declare("Endpoint", kEndpointMembers, "One public entry point of the upstream service.");

// Deploy_target passes on an exact, case-sensitive match with one of the three words; "Dev" fails,
// and the failure shows the tag eq|eq|eq. Endpoints refuses null entries through the required
// after dive, whereas Cadf_rules accepts them, because omitempty is the first word left for each
// entry. Commas and bars separate words, so an eq parameter cannot contain either.
constexpr Member kProfileMembers[] = {
    Text("Service_name", "service_name", "required", "The name the upstream service is registered under."),
    Text("Space_name", "space_name", "required", "The space the service belongs to."),
    Text("Org_name", "org_name", "required", "The org the service belongs to."),
    Text("Service_provider_project_id", "service_provider_project_id", "required,uuid",
         "The service provider's project id: 8-4-4-4-12 lower-case hexadecimal digits."),
    Text("Deploy_target", "deploy_target", "required,eq=dev|eq=stage1|eq=product", "Where the service is deployed."),
    Text("Deploy_region", "deploy_region", "required", "The region the service is deployed in."),
    RecordList("Endpoints", "endpoints", kEndpoint, "required,dive,required", "The service's endpoints."),
    RecordList("Cadf_rules", "cadf_rules", kCadfRule, "omitempty,dive,omitempty", "The service's CADF audit rules."),
};
// As the root's name, "Profile" begins the validation paths, for example
// Profile.Endpoints[0].Public_dns.
constexpr RecordType kProfile =
    Declare("Profile", kProfileMembers, "A service profile: one upstream service registered with the Kestrix service.");

// Folds only A to Z, independent of the locale. Other bytes must be equal, so accented letters in
// different case do not match.
bool EqualFoldAscii(std::string_view a, std::string_view b) {
  // Equal lengths are needed before the loop, which uses one index for both texts.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

}  // namespace

// Letter case counts here: "Src" does not find "src" and gives -1, although FindJsonKey would
// accept it.
int RecordType::FindYamlKey(std::string_view key) const {
  for (size_t i = 0; i < members.size(); ++i) {
    if (members[i].yaml_key == key) return static_cast<int>(i);
  }
  return -1;
}

int RecordType::FindJsonKey(std::string_view key) const {
  for (size_t i = 0; i < members.size(); ++i) {
    if (members[i].json_key == key) return static_cast<int>(i);
  }
  // This pass starts only after the exact one has failed for every member, so an exact match late
  // in the record wins over a case-insensitive match earlier on. Among several inexact matches the
  // first declared wins.
  for (size_t i = 0; i < members.size(); ++i) {
    if (EqualFoldAscii(members[i].json_key, key)) return static_cast<int>(i);
  }
  return -1;
}

// The reference stays valid for the whole run of the program, so pointers to the type or its
// members may be kept.
const RecordType& ProfileType() { return kProfile; }

// `record` is read only for the record kinds, where it must not be null; for texts, numbers and
// text lists null is fine.
std::string TypeName(Kind kind, const RecordType* record) {
  switch (kind) {
    case Kind::kText:
      return "string";
    case Kind::kUint32:
      return "uint32";
    case Kind::kTextList:
      return "[]string";
    case Kind::kRecordList:
      return "[]profile." + std::string(record->name);
    case Kind::kOptionalRecord:
    case Kind::kRecord:
      return "profile." + std::string(record->name);
  }
  // Every enumerator returns above; this line covers a Kind value outside the enumeration.
  return "";
}

}  // namespace profile
