#include "profile/diff.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <utility>

namespace profile {

using common::Error;
namespace {

using Json = nlohmann::ordered_json;  // values shown in the order written

// Showing and comparing values recurse once per level, so a deeper answer could exhaust the
// stack; the rest of kx refuses the same nesting in the answers it reads.
constexpr int kMaxServiceDepth = 512;

bool IsEmptyValue(const Json& value) {
  return value.is_null() || (value.is_string() && value.get_ref<const std::string&>().empty()) ||
         (value.is_number() && value == 0) || (value.is_array() && value.empty());
}

std::string Text(const Json& value) {
  return value.is_null() ? std::string() : value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// The member's value on the service's side: its JSON key, else a key differing only in
// letter case, as the JSON reader matches them.
const Json* Find(const Json& object, const RecordType& type, size_t index) {
  if (!object.is_object()) return nullptr;
  const std::string_view key = type.members[index].json_key;
  if (const auto exact = object.find(std::string(key)); exact != object.end()) return &*exact;
  for (auto it = object.begin(); it != object.end(); ++it) {
    if (it.key() != key && type.FindJsonKey(it.key()) == static_cast<int>(index)) return &it.value();
  }
  return nullptr;
}

class Differ {
 public:
  std::vector<Difference> Run(const RecordType& root, const Json& file, const Json& service) {
    Record(root, file, service, "");
    return std::move(out_);
  }

 private:
  void Record(const RecordType& type, const Json& file, const Json& service, const std::string& prefix) {
    for (size_t i = 0; i < type.members.size(); ++i) {
      const Member& m = type.members[i];
      const Json* mine = Find(file, type, i);
      const Json* theirs = Find(service, type, i);
      Value(m.kind, m.record, mine ? *mine : Json(), theirs ? *theirs : Json(), prefix + std::string(m.json_key));
    }
  }

  void Value(Kind kind, const RecordType* record, const Json& file, const Json& service, const std::string& path) {
    const bool no_file = IsEmptyValue(file) || (kind == Kind::kRecord && file.is_object() && file.empty());
    const bool no_service = IsEmptyValue(service) || (kind == Kind::kRecord && service.is_object() && service.empty());
    if (no_file && no_service) return;
    if (no_file || no_service) {
      out_.push_back(Difference{path, no_file ? "" : Text(file), no_service ? "" : Text(service)});
      return;
    }
    const bool records = kind == Kind::kRecord || kind == Kind::kOptionalRecord;
    if (records && file.is_object() && service.is_object()) {
      Record(*record, file, service, path + ".");
      return;
    }
    const bool lists = kind == Kind::kTextList || kind == Kind::kRecordList;
    if (lists && file.is_array() && service.is_array()) {
      const size_t count = std::max(file.size(), service.size());
      for (size_t i = 0; i < count; ++i) {
        const Json none;
        const Json& mine = i < file.size() ? file[i] : none;
        const Json& theirs = i < service.size() ? service[i] : none;
        const std::string at = path + "." + std::to_string(i);
        if (kind == Kind::kRecordList && mine.is_object() && theirs.is_object()) {
          Record(*record, mine, theirs, at + ".");
        } else if (mine != theirs || i >= file.size() || i >= service.size()) {
          out_.push_back(Difference{at, i < file.size() ? Text(mine) : "", i < service.size() ? Text(theirs) : ""});
        }
      }
      return;
    }
    if (file != service) out_.push_back(Difference{path, Text(file), Text(service)});
  }

  std::vector<Difference> out_;
};

}  // namespace

Result<std::vector<Difference>> Diff(const Document& file, std::string_view service) {
  bool too_deep = false;
  // The depth a container starts at is the number of containers around it.
  const auto bounded = [&too_deep](int depth, Json::parse_event_t event, Json&) {
    const bool opens = event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start;
    if (opens && depth >= kMaxServiceDepth) too_deep = true;
    return !too_deep;
  };
  const Json service_json = Json::parse(service, bounded, false);
  if (too_deep) return Error{"the service's answer nests too deeply"};
  if (!service_json.is_object()) return Error{"the service's answer is not a JSON object"};
  // The file's nesting is bounded by the record declarations, which hold no cycle.
  const Json file_json = Json::parse(WriteJson(file), nullptr, false);
  return Differ().Run(*file.root, file_json, service_json);
}

}  // namespace profile
