/*
 * Reads a profile text and lists what is wrong with it; the marks the reader fills place both read
 * failures and failed rules. Rules run only once reading succeeds, so the two never mix.
 */
#include "profile/check.h"

#include <utility>

namespace profile {

std::vector<Finding> CheckProfile(std::string bytes, Format format) {
  Marks marks;
  Result<Document> doc = format == Format::kYaml ? ReadYaml(std::move(bytes), ProfileType(), &marks)
                                                 : ReadJson(bytes, ProfileType(), &marks);
  std::vector<Finding> findings;
  if (!doc) {
    // The marks belong to this call, so their messages can be moved out.
    for (Located& failure : marks.read_failures) {
      findings.push_back(Finding{failure.mark, std::move(failure.message), {}, {}});
    }
    // A reader that gave no place still gave its error.
    if (findings.empty()) findings.push_back(Finding{Mark{}, doc.error().text, {}, {}});
    return findings;
  }
  for (RuleFailure& failure : RuleFailures(*doc, &marks)) {
    findings.push_back(Finding{failure.mark, std::move(failure.message), std::move(failure.field), std::move(failure.rule)});
  }
  return findings;
}

}  // namespace profile
