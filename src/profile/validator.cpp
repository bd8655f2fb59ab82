// Validation: walks the document from the root record, applying each member's declared rule
// words from left to right, and collects one line per failing member or entry.
#include <string>
#include <vector>

#include "profile/document.h"
#include "profile/rules.h"

namespace profile {

using common::Status;
using common::Fail;
namespace {

class Walker {
 public:
  explicit Walker(const Document& doc) : doc_(doc) {}

  Status Run() {
    WalkRecord(*doc_.root, 0);
    if (failures_.empty()) return {};
    return Fail(failures_);
  }

 private:
  void WalkRecord(const RecordType& type, uint32_t base) {
    for (size_t i = 0; i < type.members.size(); ++i) {
      const Member& m = type.members[i];
      steps_.push_back(Step{m.name, kMember});
      Handle(m.kind, m.record, doc_.slots[base + i], m.rules);
      steps_.pop_back();
    }
  }

  // One member or entry, its path in steps_.
  void Handle(Kind kind, const RecordType* record, Slot value, std::string_view rules) {
    // A present record is walked; its own words are not applied.
    if (kind == Kind::kRecord || (kind == Kind::kOptionalRecord && value.a != kAbsent)) {
      WalkRecord(*record, value.a);
      return;
    }
    if (kind == Kind::kOptionalRecord) {
      if (rules.empty() || OmitemptyBeforeDive(rules)) return;
      std::string_view rest = rules;
      Failure(RuleTag(NextRuleWord(rest)));
      return;
    }
    while (!rules.empty()) {
      const std::string_view word = NextRuleWord(rules);
      if (word == "omitempty") {
        if (IsEmptyHere(kind, value)) return;
      } else if (word == "dive") {
        Dive(kind, record, value, rules);
        return;
      } else if (!PassesRule(word, kind, value, doc_)) {
        Failure(RuleTag(word));
        return;
      }
    }
  }

  // The words after dive apply to each entry, named after the list with its position.
  void Dive(Kind kind, const RecordType* record, Slot list, std::string_view rules) {
    if ((kind != Kind::kTextList && kind != Kind::kRecordList) || list.a == kAbsent) return;
    for (uint32_t i = 0; i < list.b; ++i) {
      steps_.push_back(Step{{}, i});
      Handle(EntryKind(kind), record, doc_.entries[list.a + i], rules);
      steps_.pop_back();
    }
  }

  static bool OmitemptyBeforeDive(std::string_view rules) {
    while (!rules.empty()) {
      const std::string_view word = NextRuleWord(rules);
      if (word == "omitempty") return true;
      if (word == "dive") return false;
    }
    return false;
  }

  // omitempty's notion of empty: a present empty list is not empty.
  static bool IsEmptyHere(Kind kind, Slot value) {
    switch (kind) {
      case Kind::kText:
        return value.b == 0;
      case Kind::kUint32:
        return value.a == 0;
      default:
        return value.a == kAbsent;
    }
  }

  // The path is spelt out only for a failure: Profile.Endpoints[0].Public_dns.
  void Failure(const std::string& tag) {
    std::string path(doc_.root->name);
    size_t step = 0;  // where the last step begins
    for (const Step& s : steps_) {
      if (s.index == kMember) {
        path += '.';
        step = path.size();
        path += s.name;
      } else {
        path += '[' + std::to_string(s.index) + ']';
      }
    }
    if (!failures_.empty()) failures_ += '\n';
    failures_ += "Key: '";
    failures_ += path;
    failures_ += "' Error:Field validation for '";
    failures_ += std::string_view(path).substr(step);
    failures_ += "' failed on the '";
    failures_ += tag;
    failures_ += "' tag";
  }

  // A member by name, or an entry of the list named by the step before it.
  static constexpr uint32_t kMember = 0xFFFFFFFFu;
  struct Step {
    std::string_view name;
    uint32_t index;
  };

  const Document& doc_;
  std::vector<Step> steps_;
  std::string failures_;
};

}  // namespace

Status Validate(const Document& document) { return Walker(document).Run(); }

}  // namespace profile
