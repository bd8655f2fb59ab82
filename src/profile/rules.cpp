/*
 * Cuts rule lists into words and tests single values against them. NextRuleWord splits a list at
 * commas, PassesRule splits a word into alternatives at bars, and PassesWord separates name from
 * parameter and runs the check. The words omitempty and dive are no tests and would fail here, so
 * the caller must act on them before calling PassesRule.
 */
#include "profile/rules.h"

#include <charconv>

#include "profile/urls.h"

namespace profile {
namespace {

bool PassesWord(std::string_view word, Kind kind, Slot value, const Document& doc) {
  const auto [name, param] = SplitRuleWord(word);
  if (name == "required") {
    switch (kind) {
      case Kind::kText:
        return value.b != 0;
      case Kind::kUint32:
        return value.a != 0;
      case Kind::kRecord:
        return true;
      // For lists only presence counts: a present list with no entries passes required.
      default:
        return value.a != kAbsent;
    }
  }
  if (name == "gt") {
    // The bound has 64 bits, so one above 4294967295 is still read and then no value exceeds it.
    const std::optional<uint64_t> limit = GtBound(param);
    if (kind != Kind::kUint32 || !limit) return false;
    return value.a > *limit;
  }
  if (kind != Kind::kText) return false;
  const std::string_view text = doc.Text(value);
  if (name == "url") return IsUrl(text);
  if (name == "uri") return IsUri(text);
  if (name == "uuid") return IsUuid(text);
  if (name == "eq") return text == param;
  return false;
}

}  // namespace

std::string_view NextRuleWord(std::string_view& rules) {
  const size_t comma = rules.find(',');
  const std::string_view word = rules.substr(0, comma);
  // "required,uuid" returns "required" and leaves "uuid"; the last word leaves an empty view,
  // which ends the callers' loops.
  rules = comma == std::string_view::npos ? std::string_view() : rules.substr(comma + 1);
  return word;
}

RuleWord SplitRuleWord(std::string_view word) {
  const size_t eq = word.find('=');
  // Only the first "=" splits, so a parameter may itself contain "=".
  return {word.substr(0, eq), eq == std::string_view::npos ? std::string_view() : word.substr(eq + 1)};
}

std::optional<uint64_t> GtBound(std::string_view param) {
  uint64_t limit = 0;
  const auto [end, ec] = std::from_chars(param.data(), param.data() + param.size(), limit);
  // The whole parameter must be consumed: "5x" stops at the x and gives no bound, as does an empty
  // parameter.
  if (ec != std::errc() || end != param.data() + param.size()) return std::nullopt;
  return limit;
}

bool OmitemptyBeforeDive(std::string_view rules) {
  while (!rules.empty()) {
    const std::string_view word = NextRuleWord(rules);
    if (word == "omitempty") return true;
    if (word == "dive") return false;
  }
  return false;
}

bool PassesRule(std::string_view rule, Kind kind, Slot value, const Document& doc) {
  for (;;) {
    const size_t bar = rule.find('|');
    // Alternatives are tried from left to right: for "eq=dev|eq=stage1" the text "stage1" fails
    // the first and passes the second.
    if (PassesWord(rule.substr(0, bar), kind, value, doc)) return true;
    if (bar == std::string_view::npos) return false;
    rule.remove_prefix(bar + 1);
  }
}

std::string RuleTag(std::string_view rule) {
  std::string tag;
  for (;;) {
    const size_t bar = rule.find('|');
    const std::string_view word = rule.substr(0, bar);
    tag += word.substr(0, word.find('='));
    if (bar == std::string_view::npos) return tag;
    tag += '|';
    rule.remove_prefix(bar + 1);
  }
}

bool IsUuid(std::string_view text) {
  if (text.size() != 36) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (c != '-') return false;
    } else if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
      return false;
    }
  }
  return true;
}

}  // namespace profile
