#include "profile/schema.h"

namespace profile {
namespace {

// Most members share one key for YAML and JSON.
constexpr Member Text(std::string_view name, std::string_view key, std::string_view rules = "") {
  return {name, key, key, Kind::kText, nullptr, rules};
}
constexpr Member Uint32(std::string_view name, std::string_view key, std::string_view rules = "") {
  return {name, key, key, Kind::kUint32, nullptr, rules};
}
constexpr Member TextList(std::string_view name, std::string_view key, std::string_view rules = "") {
  return {name, key, key, Kind::kTextList, nullptr, rules};
}
constexpr Member RecordList(std::string_view name, std::string_view key, const RecordType& type,
                            std::string_view rules = "") {
  return {name, key, key, Kind::kRecordList, &type, rules};
}
constexpr Member Optional(std::string_view name, std::string_view key, const RecordType& type,
                          std::string_view rules = "") {
  return {name, key, key, Kind::kOptionalRecord, &type, rules};
}
constexpr Member ByValue(std::string_view name, std::string_view key, const RecordType& type) {
  return {name, key, key, Kind::kRecord, &type, ""};
}

template <size_t N>
constexpr RecordType Declare(std::string_view name, const Member (&members)[N]) {
  static_assert(N <= kMaxMembers);
  return {name, std::span<const Member>(members)};
}

// Leaf records first: a record refers only to records declared above it.

constexpr Member kSubMembers[] = {
    Text("Src", "src", "required"),
    Text("Dst", "dst", "required"),
};
constexpr RecordType kSub = Declare("Sub", kSubMembers);

constexpr Member kResponseMembers[] = {
    TextList("Header", "header"),
    RecordList("Subs", "subs", kSub, "omitempty"),
    TextList("json", "json"),
};
constexpr RecordType kResponse = Declare("Response", kResponseMembers);

constexpr Member kRequestMembers[] = {
    TextList("Header", "header"),
    TextList("Form", "form"),
};
constexpr RecordType kRequest = Declare("Request", kRequestMembers);

constexpr Member kSecretsMembers[] = {
    ByValue("Request", "request", kRequest),
    Optional("Response", "response", kResponse, "omitempty"),
};
constexpr RecordType kSecrets = Declare("Secrets", kSecretsMembers);

constexpr Member kUserTokenFieldMembers[] = {
    TextList("Cookie", "cookie"),
};
constexpr RecordType kUserTokenField = Declare("UserTokenField", kUserTokenFieldMembers);

constexpr Member kUserSpaceIdFiledMembers[] = {
    TextList("Header", "header"),
    TextList("Body", "body"),
    TextList("Cookie", "cookie"),
    TextList("Query", "query"),
};
constexpr RecordType kUserSpaceIdFiled = Declare("UserSpaceIdFiled", kUserSpaceIdFiledMembers);

constexpr Member kCadfRuleMembers[] = {
    Text("Rule", "rule", "required"),
    Text("Resource", "resource", "required"),
    Text("Value", "value", "required"),
    Optional("User_space_id_field", "user_space_id_field", kUserSpaceIdFiled),
    Optional("User_token_field", "user_token_field", kUserTokenField),
    Optional("Secrets", "secrets", kSecrets),
    Text("Sample_uri", "sample_uri", "required,uri"),
};
constexpr RecordType kCadfRule = Declare("CadfRule", kCadfRuleMembers);

constexpr Member kRateLimitMembers[] = {
    Uint32("Second", "second", "omitempty,gt=0"),
    Uint32("Minute", "minute", "omitempty,gt=0"),
    Uint32("Hour", "hour", "omitempty,gt=0"),
};
constexpr RecordType kRateLimit = Declare("RateLimit", kRateLimitMembers);

constexpr Member kDataToReplaceMembers[] = {
    Text("Src", "src", "required"),
    Text("Dst", "dst", "required"),
};
constexpr RecordType kDataToReplace = Declare("DataToReplace", kDataToReplaceMembers);

constexpr Member kHeaderToReplaceMembers[] = {
    Text("Name", "name", "required"),
    Text("Src", "src"),
    Text("Dst", "dst", "required"),
};
constexpr RecordType kHeaderToReplace = Declare("HeaderToReplace", kHeaderToReplaceMembers);

constexpr Member kResponseTransformerMembers[] = {
    RecordList("Header_to_replace", "header_to_replace", kHeaderToReplace, "omitempty"),
    TextList("Header_to_remove", "header_to_remove"),
    TextList("Header_to_add", "header_to_add"),
    RecordList("Data_to_replace", "data_to_replace", kDataToReplace, "omitempty"),
};
constexpr RecordType kResponseTransformer = Declare("ResponseTransformer", kResponseTransformerMembers);

constexpr Member kRequestTransformerMembers[] = {
    RecordList("Header_to_replace", "header_to_replace", kHeaderToReplace, "omitempty"),
    TextList("Header_to_remove", "header_to_remove"),
    TextList("Header_to_add", "header_to_add"),
};
constexpr RecordType kRequestTransformer = Declare("RequestTransformer", kRequestTransformerMembers);

constexpr Member kCertMapMembers[] = {
    Text("Certcrt", "certcrt", "required"),
    Text("Certkey", "certkey", "required"),
};
constexpr RecordType kCertMap = Declare("CertMap", kCertMapMembers);

constexpr Member kDistributionForwarderMembers[] = {
    Text("Brellum_db_url", "brellum_db_url", "required,url"),
    Text("Brellum_token", "brellum_token", "required"),
    Text("Openstack_url", "openstack_url", "required,url"),
};
constexpr RecordType kDistributionForwarder = Declare("DistributionForwarder", kDistributionForwarderMembers);

constexpr Member kUaaMembers[] = {
    Text("Enable", "enable"),
    TextList("Skip_paths", "skip_paths"),
};
constexpr RecordType kUaa = Declare("UAA", kUaaMembers);

constexpr Member kTargetUrlMembers[] = {
    Text("Url", "url", "required,url"),
    TextList("Path", "path"),
};
constexpr RecordType kTargetUrl = Declare("TargetUrl", kTargetUrlMembers);

constexpr Member kEndpointMembers[] = {
    Text("Public_dns", "public_dns", "required"),
    RecordList("Target_urls", "target_urls", kTargetUrl, "required,dive,required"),
    Optional("Uaa", "uaa", kUaa),
    Optional("Distribution_forwarder", "distribution_forwarder", kDistributionForwarder, "omitempty"),
    Optional("Cert_map", "cert_map", kCertMap, "omitempty"),
    // The YAML key keeps the historical misspelling; the JSON key is spelled correctly.
    {"Request_tranformer", "request_tranformer", "request_transformer", Kind::kOptionalRecord,
     &kRequestTransformer, "omitempty"},
    Optional("Response_transformer", "response_transformer", kResponseTransformer, "omitempty"),
    TextList("Exempt_uri", "exempt_uri"),
    Optional("Rate_limit", "rate_limit", kRateLimit, "omitempty"),
};
constexpr RecordType kEndpoint = Declare("Endpoint", kEndpointMembers);

constexpr Member kProfileMembers[] = {
    Text("Service_name", "service_name", "required"),
    Text("Space_name", "space_name", "required"),
    Text("Org_name", "org_name", "required"),
    Text("Service_provider_project_id", "service_provider_project_id", "required,uuid"),
    Text("Deploy_target", "deploy_target", "required,eq=dev|eq=stage1|eq=product"),
    Text("Deploy_region", "deploy_region", "required"),
    RecordList("Endpoints", "endpoints", kEndpoint, "required,dive,required"),
    RecordList("Cadf_rules", "cadf_rules", kCadfRule, "omitempty,dive,omitempty"),
};
constexpr RecordType kProfile = Declare("Profile", kProfileMembers);

bool EqualFoldAscii(std::string_view a, std::string_view b) {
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
  for (size_t i = 0; i < members.size(); ++i) {
    if (EqualFoldAscii(members[i].json_key, key)) return static_cast<int>(i);
  }
  return -1;
}

const RecordType& ProfileType() { return kProfile; }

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
  return "";
}

}  // namespace profile
