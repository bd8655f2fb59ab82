/*
 * Decides whether a text is a reference with or without a scheme. ReadReference does the work in
 * one pass and has three outcomes: nothing for rejected text, false without a scheme, true with
 * one. IsUrl accepts only true and IsUri accepts both, so whatever passes IsUrl passes IsUri too.
 */
#include "profile/urls.h"

#include <optional>

namespace profile {
namespace {

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsHex(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Every "%" starts an escape of two hexadecimal digits.
bool ValidEscapes(std::string_view s) {
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '%') continue;
    // Both digits must lie inside the text: "%4" at the end fails.
    if (i + 2 >= s.size() || !IsHex(s[i + 1]) || !IsHex(s[i + 2])) return false;
    i += 2;
  }
  return true;
}

// Empty, or ":" followed by digits only.
bool ValidOptionalPort(std::string_view port) {
  if (port.empty()) return true;
  if (port[0] != ':') return false;
  for (char c : port.substr(1)) {
    if (!IsDigit(c)) return false;
  }
  return true;
}

bool ValidAuthority(std::string_view authority) {
  std::string_view host = authority;
  // The last "@" ends the user part, so earlier ones belong to it. Escapes are allowed there but
  // not in the host.
  const size_t at = authority.rfind('@');
  if (at != std::string_view::npos) {
    if (!ValidEscapes(authority.substr(0, at))) return false;
    host = authority.substr(at + 1);
  }
  if (host.find('%') != std::string_view::npos) return false;
  if (!host.empty() && host[0] == '[') {
    const size_t close = host.rfind(']');
    if (close == std::string_view::npos) return false;
    // For "[::1]:8080" the text after the bracket is ":8080", which passes; "[::1]x" fails.
    if (!ValidOptionalPort(host.substr(close + 1))) return false;
  }
  return true;
}

// Whether the reference has a scheme, or nothing when the text is no such reference.
std::optional<bool> ReadReference(std::string_view text) {
  text = text.substr(0, text.find('#'));
  if (text.empty()) return std::nullopt;
  if (text == "*") return false;
  bool scheme = false;
  std::string_view rest = text;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (IsLetter(c)) continue;
    if (IsDigit(c) || c == '+' || c == '-' || c == '.') {
      // A scheme starts with a letter; "2x:y" stops here and is then rejected for lacking a
      // leading slash.
      if (i == 0) break;
      continue;
    }
    if (c == ':') {
      if (i == 0) return std::nullopt;
      scheme = true;
      rest = text.substr(i + 1);
    }
    break;
  }
  rest = rest.substr(0, rest.find('?'));
  if (rest.empty() || rest[0] != '/') {
    // With a scheme the rest is an opaque part; without one only an absolute path will do.
    if (scheme) return true;
    return std::nullopt;
  }
  // Without a scheme, "//host/x" is taken as a plain path and no authority is checked.
  if (scheme && rest.substr(0, 2) == "//") {
    const std::string_view after = rest.substr(2);
    const size_t slash = after.find('/');
    if (!ValidAuthority(after.substr(0, slash))) return std::nullopt;
    rest = slash == std::string_view::npos ? std::string_view() : after.substr(slash);
  }
  // Only the path gets this far: the query was cut off above, and opaque parts have already
  // returned.
  if (!ValidEscapes(rest)) return std::nullopt;
  return scheme;
}

}  // namespace

bool IsUrl(std::string_view text) {
  const std::optional<bool> scheme = ReadReference(text);
  return scheme.has_value() && *scheme;
}

bool IsUri(std::string_view text) { return ReadReference(text).has_value(); }

}  // namespace profile
