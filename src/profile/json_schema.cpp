// The schema follows the validator step by step: a member's words are read left to right as
// the walker applies them (omitempty guards the words after it, dive hands the rest to each
// entry), each test word becomes the keyword that says the same, and whether a member is
// required is decided by asking the rule engine about its empty value. Entries of a list
// without dive are never walked, so their records get a second, unvalidated definition.
#include "profile/json_schema.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "profile/document.h"
#include "profile/rules.h"

namespace profile {
namespace {

using Json = nlohmann::ordered_json;

constexpr std::string_view kUuidPattern = "^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$";
constexpr std::string_view kUnvalidated = "-unvalidated";

std::vector<std::string_view> Words(std::string_view rules) {
  std::vector<std::string_view> words;
  while (!rules.empty()) words.push_back(NextRuleWord(rules));
  return words;
}

// The schema no value passes.
Json Never() { return Json{{"not", Json::object()}}; }

// What a test word or group says of a present, non-empty value: a schema, or none when
// JSON Schema cannot say it (then `note` tells what is left to kx).
struct Said {
  Json schema = Json::object();
  bool expressible = true;
};

Said Word(std::string_view word, Kind kind) {
  const auto [name, param] = SplitRuleWord(word);
  Said said;
  if (name == "required") {
    // A present value: non-empty text, a number above 0; lists and records are present.
    if (kind == Kind::kText) said.schema = {{"minLength", 1}};
    if (kind == Kind::kUint32) said.schema = {{"minimum", 1}};
    return said;
  }
  if (name == "gt" && kind == Kind::kUint32) {
    // Read as the rule engine reads it; a bound it cannot read fails every value there too.
    const std::optional<uint64_t> limit = GtBound(param);
    said.schema = limit ? Json{{"exclusiveMinimum", *limit}} : Never();
    return said;
  }
  if (kind == Kind::kText && name == "eq") {
    said.schema = {{"const", std::string(param)}};
    return said;
  }
  if (kind == Kind::kText && name == "uuid") {
    said.schema = {{"pattern", std::string(kUuidPattern)}};
    return said;
  }
  if (kind == Kind::kText && (name == "url" || name == "uri")) {
    said.expressible = false;
    return said;
  }
  said.schema = Never();  // the engine fails a word it does not know or that does not apply
  return said;
}

// A group passes when any of its words passes.
Said Group(std::string_view group, Kind kind) {
  if (group.find('|') == std::string_view::npos) return Word(group, kind);
  Said said;
  Json any = Json::array();
  std::vector<std::string> constants;
  bool all_constants = true;
  for (;;) {
    const size_t bar = group.find('|');
    const Said one = Word(group.substr(0, bar), kind);
    if (!one.expressible) said.expressible = false;
    if (one.schema.is_object() && one.schema.size() == 1 && one.schema.contains("const")) {
      constants.push_back(one.schema["const"].get<std::string>());
    } else {
      all_constants = false;
    }
    any.push_back(one.schema);
    if (bar == std::string_view::npos) break;
    group.remove_prefix(bar + 1);
  }
  if (!said.expressible) return said;
  said.schema = all_constants ? Json{{"enum", constants}} : Json{{"anyOf", any}};
  return said;
}

// Adds `more` to `into`, keeping both when a keyword stands in each.
void Merge(Json& into, const Json& more) {
  for (auto it = more.begin(); it != more.end(); ++it) {
    if (!into.contains(it.key())) {
      into[it.key()] = it.value();
    } else {
      into["allOf"].push_back(Json{{it.key(), it.value()}});
    }
  }
}

class Generator {
 public:
  Json Run(std::string_view version, const RecordType& root) {
    Json doc;
    doc["$schema"] = "https://json-schema.org/draft/2020-12/schema";
    doc["$id"] = "urn:kx:profile-schema:" + std::string(version);
    doc["title"] = "kx service profile";
    Json body = Record(root, true);
    body["description"] =
        std::string(root.about) + " Made by kx " + std::string(version) +
        " from the rules of its validator. kx also matches a JSON key that differs only in letter case; this "
        "schema knows the keys as written here. Members it does not list are ignored by kx.";
    for (auto it = body.begin(); it != body.end(); ++it) doc[it.key()] = std::move(it.value());
    doc["$defs"] = Json::object();
    // Definitions are added as records are met; a record refers only to records declared
    // before it, so this ends.
    while (!queue_.empty()) {
      const auto [type, checked] = queue_.back();
      queue_.pop_back();
      const std::string name = DefName(*type, checked);
      if (doc["$defs"].contains(name)) continue;
      doc["$defs"][name] = Record(*type, checked);
    }
    return doc;
  }

 private:
  static std::string DefName(const RecordType& type, bool checked) {
    return std::string(type.name) + (checked ? "" : std::string(kUnvalidated));
  }

  Json Ref(const RecordType& type, bool checked) {
    queue_.emplace_back(&type, checked);
    return Json{{"$ref", "#/$defs/" + DefName(type, checked)}};
  }

  Json Record(const RecordType& type, bool checked) {
    Json record;
    record["type"] = "object";
    std::string about(type.about);
    if (!checked) about += " Entries of this list are read but never validated, so no member is required.";
    record["description"] = about;
    Json properties = Json::object();
    Json required = Json::array();
    for (const Member& m : type.members) {
      const std::string_view rules = checked ? m.rules : std::string_view();
      std::vector<std::string> notes;
      Json value = Value(m.kind, m.record, rules, checked, notes);
      std::string text(m.about);
      for (const std::string& note : notes) text += " " + note;
      value["description"] = std::move(text);
      properties[std::string(m.json_key)] = std::move(value);
      if (!EmptyPasses(m.kind, rules)) required.push_back(std::string(m.json_key));
    }
    record["properties"] = std::move(properties);
    if (!required.empty()) record["required"] = std::move(required);
    return record;
  }

  // A member or list entry of this kind under these words. A JSON null reads as the empty
  // value, so null is allowed exactly where the empty value passes.
  Json Value(Kind kind, const RecordType* record, std::string_view rules, bool checked,
             std::vector<std::string>& notes) {
    const bool nullable = EmptyPasses(kind, rules);
    const std::vector<std::string_view> words = Words(rules);
    Json value;
    switch (kind) {
      case Kind::kText:
      case Kind::kUint32: {
        value = kind == Kind::kText ? Json{{"type", "string"}}
                                    : Json{{"type", "integer"}, {"minimum", 0}, {"maximum", 4294967295u}};
        Merge(value, Scalar(kind, words, 0, notes));
        break;
      }
      case Kind::kTextList:
      case Kind::kRecordList: {
        value = {{"type", "array"}};
        const Kind entry = EntryKind(kind);
        size_t dive = 0;
        while (dive < words.size() && words[dive] != "dive") {
          // Before dive, only required and omitempty mean anything for a present list.
          if (words[dive] != "required" && words[dive] != "omitempty") {
            const Said said = Group(words[dive], kind);
            Merge(value, said.schema);
          }
          ++dive;
        }
        std::string entry_rules;
        const bool walked = checked && dive < words.size();
        for (size_t i = dive + 1; walked && i < words.size(); ++i) {
          if (!entry_rules.empty()) entry_rules += ',';
          entry_rules += words[i];
        }
        value["items"] = Value(entry, record, entry_rules, walked, notes);
        if (!walked && kind == Kind::kRecordList) {
          notes.push_back("Its entries are not validated.");
        }
        break;
      }
      case Kind::kOptionalRecord:
      case Kind::kRecord:
        value = Ref(*record, checked);
        break;
    }
    if (nullable) {
      if (value.contains("$ref")) {
        value = Json{{"anyOf", Json::array({value, Json{{"type", "null"}}})}};
      } else if (value.is_object() && value.contains("type")) {
        value["type"] = Json::array({value["type"], "null"});
      }
    }
    return value;
  }

  // The words of a text or number from `i` on, for a present value.
  Json Scalar(Kind kind, const std::vector<std::string_view>& words, size_t i, std::vector<std::string>& notes) {
    Json value = Json::object();
    for (; i < words.size(); ++i) {
      const std::string_view word = words[i];
      if (word == "dive") break;  // nothing to dive into: the rest is never applied
      if (word == "omitempty") {
        const Json rest = Scalar(kind, words, i + 1, notes);
        if (!rest.empty()) {
          const Json empty = kind == Kind::kText ? Json{{"const", ""}} : Json{{"const", 0}};
          Merge(value, Json{{"anyOf", Json::array({empty, rest})}});
        }
        break;
      }
      const Said said = Group(word, kind);
      if (!said.expressible) notes.push_back(Note(word));
      Merge(value, said.schema);
    }
    return value;
  }

  static std::string Note(std::string_view word) {
    if (word == "url") {
      return "kx also requires a URL with a scheme (its URL test, which JSON Schema cannot express).";
    }
    if (word == "uri") {
      return "kx also requires a URI as a request line holds it (its URI test, which JSON Schema cannot express).";
    }
    return "kx also applies the rule '" + std::string(word) + "', which JSON Schema cannot express.";
  }

  std::vector<std::pair<const RecordType*, bool>> queue_;
};

}  // namespace

bool EmptyPasses(Kind kind, std::string_view rules) {
  if (kind == Kind::kRecord) return true;  // always present
  if (kind == Kind::kOptionalRecord) {
    return rules.empty() || OmitemptyBeforeDive(rules);  // as the validator passes it
  }
  const Document none(ProfileType());
  while (!rules.empty()) {
    const std::string_view word = NextRuleWord(rules);
    if (word == "omitempty" || word == "dive") return true;
    if (!PassesRule(word, kind, Document::Empty(kind), none)) return false;
  }
  return true;
}

std::string JsonSchema(std::string_view version, const RecordType& root) {
  return Generator().Run(version, root).dump(2) + "\n";
}

}  // namespace profile
