// A proxy URL's user-info (user name and password) kept out of every text kx prints. The
// proxy variables may carry a password, an unencoded '#', '/' or '@' in it is a common
// mistake, and libcurl then quotes the whole URL in its error text; CI logs keep stdout.
#pragma once

#include <string>
#include <string_view>

namespace plugin {

// The proxy URL as kx may show it: the user-info, everything between the scheme's "://" (or
// the start) and the last '@', becomes "***" ("http://***@host:3128"). The last '@' counts,
// because a password may hold an unencoded '@', '/' or '#'; a URL without '@' has no
// user-info and comes back unchanged.
std::string HiddenProxyUrl(std::string_view url);

// `text` without any trace of the user-info of the proxy URL `url`: the URL itself becomes
// its hidden form, then the user-info and the password, as written and percent-decoded,
// become a mask that shares no character with them (so that no secret can re-form across
// a mask's edge). A password of fewer than 4 characters is masked only as part of the whole
// user-info, so that a short one does not cut letters out of the text.
std::string WithoutProxySecrets(std::string text, std::string_view url);

// What WithoutProxySecrets gives for a text holding a secret when no mask can be told apart
// from it: a fixed text of kx's own, which may by chance contain a short password's letters.
inline constexpr std::string_view kWithheldText = "(a text that would show the proxy's user name or password)";

}  // namespace plugin
