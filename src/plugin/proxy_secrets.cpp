#include "plugin/proxy_secrets.h"

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

namespace plugin {
namespace {

constexpr std::string_view kMask = "***";

// Where the user-info lies: [begin, end) before the last '@', or nothing.
struct Span {
  size_t begin = 0;
  size_t end = 0;
};

std::optional<Span> UserInfo(std::string_view url) {
  const size_t at = url.rfind('@');
  if (at == std::string_view::npos) return std::nullopt;
  const size_t scheme_end = url.find("://");
  const size_t begin = scheme_end != std::string_view::npos && scheme_end < at ? scheme_end + 3 : 0;
  return Span{begin, at};
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// %XX decoded as libcurl decodes a user name and password; other bytes, a lone '%' too, stay.
std::string PercentDecoded(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 && HexValue(text[i + 2]) >= 0) {
      out += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

void ReplaceAll(std::string& text, std::string_view what, std::string_view with) {
  if (what.empty()) return;
  std::string out;
  size_t from = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, from)) {
    out.append(text, from, at - from);
    out.append(with);
    from = at + what.size();
  }
  out.append(text, from, std::string::npos);
  text.swap(out);
}

bool SharesACharacter(std::string_view a, std::string_view b) {
  return std::any_of(a.begin(), a.end(), [b](char c) { return b.find(c) != std::string_view::npos; });
}

}  // namespace

std::string HiddenProxyUrl(std::string_view url) {
  const std::optional<Span> info = UserInfo(url);
  if (!info) return std::string(url);
  std::string hidden(url.substr(0, info->begin));
  hidden += kMask;
  hidden += url.substr(info->end);
  return hidden;
}

std::string WithoutProxySecrets(std::string text, std::string_view url) {
  const std::optional<Span> info = UserInfo(url);
  if (!info || info->end == info->begin) return text;
  ReplaceAll(text, url, HiddenProxyUrl(url));

  const std::string_view user_info = url.substr(info->begin, info->end - info->begin);
  std::vector<std::string> secrets = {std::string(user_info), PercentDecoded(user_info)};
  if (const size_t colon = user_info.find(':'); colon != std::string_view::npos) {
    const std::string_view password = user_info.substr(colon + 1);
    for (std::string form : {std::string(password), PercentDecoded(password)}) {
      if (form.size() >= 4) secrets.push_back(std::move(form));
    }
  }
  std::erase_if(secrets, [](const std::string& s) { return s.empty(); });
  // Longest first, so that a password inside the user-info does not split it.
  std::sort(secrets.begin(), secrets.end(),
            [](const std::string& a, const std::string& b) { return a.size() > b.size(); });

  // The mask must share no character with any secret: then what stays between two masks is
  // untouched text that held no secret, and no secret can run into or out of a mask.
  static constexpr std::array<std::string_view, 4> kMasks = {kMask, "###", "~~~", "<hidden>"};
  std::optional<std::string_view> mask;
  for (std::string_view candidate : kMasks) {
    const bool clean = std::none_of(secrets.begin(), secrets.end(),
                                    [candidate](const std::string& s) { return SharesACharacter(s, candidate); });
    if (clean) {
      mask = candidate;
      break;
    }
  }
  const bool holds_secret = std::any_of(secrets.begin(), secrets.end(),
                                        [&text](const std::string& s) { return text.find(s) != std::string::npos; });
  if (!holds_secret) return text;
  if (!mask) return std::string(kWithheldText);

  // One pass from the left: at each place the longest secret that starts there is masked.
  std::string out;
  for (size_t i = 0; i < text.size();) {
    const auto found = std::find_if(secrets.begin(), secrets.end(), [&](const std::string& s) {
      return text.compare(i, s.size(), s) == 0;
    });
    if (found != secrets.end()) {
      out += *mask;
      i += found->size();
    } else {
      out += text[i++];
    }
  }
  return out;
}

}  // namespace plugin
