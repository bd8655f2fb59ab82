// Validation: walks the document from the root record, applying each member's declared rule
// words from left to right, and collects one failure per failing member or entry.
#include <string>
#include <utility>
#include <vector>

#include "profile/document.h"
#include "profile/rules.h"

namespace profile {

using common::Status;
using common::Fail;
namespace {

class Walker {
 public:
  Walker(const Document& doc, const Marks* marks) : doc_(doc), marks_(marks) {}

  std::vector<RuleFailure> Run() {
    const Mark root = marks_ ? marks_->root : Mark{};
    WalkRecord(*doc_.root, 0, root);
    return std::move(failures_);
  }

 private:
  // `at`: where the record stands, the place of its members that were never written.
  void WalkRecord(const RecordType& type, uint32_t base, Mark at) {
    for (size_t i = 0; i < type.members.size(); ++i) {
      const Member& m = type.members[i];
      steps_.push_back(Step{m.name, kMember});
      if (marks_) {
        const Mark own = marks_->AtSlot(base + i);
        here_ = own.line != 0 ? own : at;
      }
      Handle(m.kind, m.record, doc_.slots[base + i], m.rules);
      steps_.pop_back();
    }
  }

  // One member or entry, its path in steps_.
  void Handle(Kind kind, const RecordType* record, Slot value, std::string_view rules) {
    // A present record is walked; its own words are not applied.
    if (kind == Kind::kRecord || (kind == Kind::kOptionalRecord && value.a != kAbsent)) {
      WalkRecord(*record, value.a, here_);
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
    const Mark at = here_;
    for (uint32_t i = 0; i < list.b; ++i) {
      steps_.push_back(Step{{}, i});
      if (marks_) {
        const Mark own = marks_->AtEntry(list.a + i);
        here_ = own.line != 0 ? own : at;
      }
      Handle(EntryKind(kind), record, doc_.entries[list.a + i], rules);
      steps_.pop_back();
    }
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
  void Failure(std::string tag) {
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
    RuleFailure failure;
    failure.message = "Key: '" + path + "' Error:Field validation for '" + path.substr(step) + "' failed on the '" +
                      tag + "' tag";
    failure.field = std::move(path);
    failure.rule = std::move(tag);
    failure.mark = here_;
    failures_.push_back(std::move(failure));
  }

  // A member by name, or an entry of the list named by the step before it.
  static constexpr uint32_t kMember = 0xFFFFFFFFu;
  struct Step {
    std::string_view name;
    uint32_t index;
  };

  const Document& doc_;
  const Marks* marks_;
  Mark here_;  // the place of the member or entry at hand
  std::vector<Step> steps_;
  std::vector<RuleFailure> failures_;
};

}  // namespace

Status Validate(const Document& document) { return ValidationStatus(Walker(document, nullptr).Run()); }

Status ValidationStatus(const std::vector<RuleFailure>& failures) {
  if (failures.empty()) return {};
  std::string text;
  for (const RuleFailure& failure : failures) {
    if (!text.empty()) text += '\n';
    text += failure.message;
  }
  return Fail(text);
}

std::vector<RuleFailure> RuleFailures(const Document& document, const Marks* marks) {
  return Walker(document, marks).Run();
}

}  // namespace profile
