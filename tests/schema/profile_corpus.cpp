// Writes the agreement test's corpus from the record declarations: one valid profile that
// fills every member, and for every rule word of every member (and of each list's entries)
// a copy that breaks just that word. Files go to DIR as JSON; DIR/manifest.json lists them
// with the member and word each one breaks.
//   profile_corpus DIR
#include <nlohmann/json.hpp>

#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "profile/rules.h"
#include "profile/schema.h"

namespace {

using Json = nlohmann::ordered_json;
using profile::Kind;
using profile::Member;
using profile::RecordType;

// The parameter is a by-value copy because NextRuleWord shortens the view it is given; the
// caller's rules stay whole. The words own their text, and a group of alternatives joined by '|'
// stays one word.
std::vector<std::string> Words(std::string_view rules) {
  std::vector<std::string> words;
  while (!rules.empty()) words.emplace_back(profile::NextRuleWord(rules));
  return words;
}

// True when a word, or one alternative inside a '|' group, has this name; anything from '=' on is
// ignored, so "eq=a|eq=b" has "eq". Words after dive count too.
bool Has(std::string_view rules, std::string_view name) {
  for (const std::string& word : Words(rules)) {
    for (std::string_view rest = word; !rest.empty();) {
      const size_t bar = rest.find('|');
      const std::string_view one = rest.substr(0, bar);
      if (one.substr(0, one.find('=')) == name) return true;
      // With no bar left, rest becomes empty, which ends the loop.
      rest = bar == std::string_view::npos ? std::string_view() : rest.substr(bar + 1);
    }
  }
  return false;
}

// A text that passes the member's words.
Json GoodText(std::string_view rules) {
  // The first match wins, so url must come before uri: a full URL satisfies both words, while the
  // bare path would fail url.
  if (Has(rules, "uuid")) return "0f8fad5b-d9cb-469f-a165-70867728950e";
  if (Has(rules, "url")) return "https://backend.test/x";
  if (Has(rules, "uri")) return "/v2/items?x=1";
  for (const std::string& word : Words(rules)) {
    // For "eq=dev|eq=test" the bar is at 6, so 3 characters from position 3 give "dev". Without a
    // bar the count is huge and substr stops at the end of the word.
    if (word.rfind("eq=", 0) == 0) return word.substr(3, word.find('|') - 3);
  }
  return "x";
}

// Declared ahead because Good and Filled call each other for nested records. A record type that
// contained itself would never finish.
Json Filled(const RecordType& type);

Json Good(const Member& m) {
  switch (m.kind) {
    case Kind::kText:
      return GoodText(m.rules);
    case Kind::kUint32:
      // Non-zero, so required holds; a gt bound must stay below 7 for the base profile to be
      // valid.
      return 7;
    case Kind::kTextList:
      // Only the words from dive on apply to the entries. Without dive the tail is empty and the
      // entry is plain "x".
      return Json::array({GoodText(m.rules.substr(m.rules.find("dive") == std::string_view::npos
                                                      ? m.rules.size()
                                                      : m.rules.find("dive")))});
    case Kind::kRecordList:
      return Json::array({Filled(*m.record)});
    case Kind::kOptionalRecord:
    case Kind::kRecord:
      return Filled(*m.record);
  }
  return nullptr;
}

// The ordered JSON type keeps keys in the order the members are declared.
Json Filled(const RecordType& type) {
  Json object = Json::object();
  for (const Member& m : type.members) object[std::string(m.json_key)] = Good(m);
  return object;
}

// One output file: a full profile with a single change, and the labels the manifest gives it.
struct Case {
  std::string member;  // path of JSON keys and positions
  std::string rule;    // the word broken
  std::string change;
  Json document;
};

// The values that break one word for a value of this kind: each with what it is.
std::vector<std::pair<std::string, Json>> Breakers(const std::string& word, Kind kind) {
  // "gt=0" becomes "gt", and a group such as "eq=a|eq=b" becomes "eq".
  const std::string name = word.substr(0, word.find('='));
  if (name == "required") {
    // The value paired with "absent" is only a placeholder: Break sees the label and erases the
    // key instead.
    std::vector<std::pair<std::string, Json>> out{{"absent", Json()}, {"null", nullptr}};
    if (kind == Kind::kText) out.emplace_back("empty text", "");
    if (kind == Kind::kUint32) out.emplace_back("zero", 0);
    return out;
  }
  // The first value is GoodText's uuid in capitals, so letter case is all that differs.
  if (name == "uuid") return {{"upper-case uuid", "0F8FAD5B-D9CB-469F-A165-70867728950E"}, {"no uuid", "x"}};
  if (name == "url") return {{"no scheme", "backend.test/x"}};
  if (name == "uri") return {{"relative path", "items"}};
  if (name == "eq") return {{"other value", "Dev"}};  // fits none of a group of eq words
  // The bound itself must fail because gt is strict: "gt=0" yields 0. Text that is not a number
  // makes stoll throw.
  if (name == "gt") return {{"at the bound", std::stoll(word.substr(3))}};
  // A word not handled above yields no case, so a new rule word stays out of the corpus until it
  // is added here.
  return {};
}

// Walks the record types in step with the base document, which must be filled from the same type
// so that each pointer finds its value.
class Generator {
 public:
  explicit Generator(Json base) : base_(std::move(base)) {}

  // The pointer and the path advance together: one addresses the value to change, the other names
  // it in the manifest, as in /a/0/b and a.0.b.
  void Record(const RecordType& type, const Json::json_pointer& at, const std::string& path) {
    for (const Member& m : type.members) {
      const Json::json_pointer here = at / std::string(m.json_key);
      const std::string name = path + std::string(m.json_key);
      const std::vector<std::string> words = Words(m.rules);
      for (size_t i = 0; i < words.size(); ++i) {
        if (words[i] == "omitempty") continue;
        if (words[i] == "dive") {
          // The words after dive, on the first entry.
          for (size_t j = i + 1; j < words.size(); ++j) {
            if (words[j] == "omitempty") continue;
            Break(words[j], profile::EntryKind(m.kind), here / 0, name + ".0");
          }
          // The inner loop has used up the remaining words; going on would apply the entry rules
          // to the list itself.
          break;
        }
        Break(words[i], m.kind, here, name);
      }
      if (m.kind == Kind::kOptionalRecord || m.kind == Kind::kRecord) Record(*m.record, here, name + ".");
      // Position 0 exists because Good gives each list exactly one entry.
      if (m.kind == Kind::kRecordList) Record(*m.record, here / 0, name + ".0.");
    }
  }

  const std::vector<Case>& cases() const { return cases_; }

 private:
  void Break(const std::string& word, Kind kind, const Json::json_pointer& at, const std::string& name) {
    for (const auto& [change, value] : Breakers(word, kind)) {
      // A fresh copy for each change, so that a document never carries two faults.
      Json document = base_;
      if (change == "absent") {
        // For a top-level member the parent pointer is empty and means the whole document.
        Json& owner = document[at.parent_pointer()];
        if (!owner.is_object()) continue;  // an entry is null, not missing
        owner.erase(at.back());
      } else {
        document[at] = value;
      }
      cases_.push_back(Case{name, word.substr(0, word.find('=')), change, document});
    }
  }

  Json base_;
  std::vector<Case> cases_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: profile_corpus DIR\n";
    return 2;
  }
  const std::string dir = argv[1];
  const Json base = Filled(profile::ProfileType());
  Generator generator(base);
  generator.Record(profile::ProfileType(), Json::json_pointer(), "");
  Json manifest = Json::array();
  // Opening a stream creates no directories, so DIR must already exist.
  const auto write = [&dir](const std::string& file, const Json& document) {
    std::ofstream out(dir + "/" + file);
    out << document.dump(2) << '\n';
    return static_cast<bool>(out);
  };
  if (!write("valid.json", base)) {
    std::cerr << "profile_corpus: cannot write to " << dir << "\n";
    return 1;
  }
  // The null member and rule mark the one document in which nothing is broken.
  manifest.push_back(Json{{"file", "valid.json"}, {"member", nullptr}, {"rule", nullptr}, {"change", "none"}});
  int n = 0;
  for (const Case& c : generator.cases()) {
    const std::string file = "case-" + std::to_string(++n) + ".json";
    if (!write(file, c.document)) return 1;
    manifest.push_back(Json{{"file", file}, {"member", c.member}, {"rule", c.rule}, {"change", c.change}});
  }
  // Written last, once each document it lists has been written.
  return write("manifest.json", manifest) ? 0 : 1;
}
