// A proxy URL's user-info, however the URL is malformed, survives in no text kx would print:
// neither the whole user-info nor a password of 4 characters or more.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "plugin/proxy_secrets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string url(reinterpret_cast<const char*>(data), size);
  const std::string hidden = plugin::HiddenProxyUrl(url);
  const size_t at = url.rfind('@');
  if (at == std::string::npos) {
    if (hidden != url || plugin::WithoutProxySecrets("proxy " + url, url) != "proxy " + url) __builtin_trap();
    return 0;
  }
  // The user-info: from after the scheme's "://" (or the start) to the last '@'.
  const size_t scheme_end = url.find("://");
  const size_t begin = scheme_end != std::string::npos && scheme_end < at ? scheme_end + 3 : 0;
  if (hidden != url.substr(0, begin) + "***" + url.substr(at)) __builtin_trap();
  const std::string user_info = url.substr(begin, at - begin);
  if (user_info.empty()) return 0;
  const size_t colon = user_info.find(':');
  const std::string password = colon == std::string::npos ? "" : user_info.substr(colon + 1);

  // Texts as libcurl words them, and worse: the URL twice, the user-info alone, run together.
  for (const std::string& text : {url, "Unsupported proxy syntax in '" + url + "'", user_info, url + url,
                                  user_info + user_info + "x" + password + password}) {
    const std::string shown = plugin::WithoutProxySecrets(text, url);
    // kx's own fixed text, when it stands in for the whole text, shows nothing of the URL's.
    if (shown == plugin::kWithheldText) continue;
    if (shown.find(user_info) != std::string::npos) __builtin_trap();
    if (password.size() >= 4 && shown.find(password) != std::string::npos) __builtin_trap();
  }
  return 0;
}
