// A request's or an answer's body as the trace shows it: JSON re-indented with the value of
// every member whose name holds "token", "secret", "password" or "key" (any case, escapes
// decoded) hidden whole, whatever it is; other bodies with their control characters escaped;
// either cut once `limit` bytes are shown, saying how many bytes of the body were left out.
// Strings are escaped as for a terminal that reads as `reads` says.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "plugin/quote.h"

namespace plugin {

inline constexpr std::string_view kHiddenValue = "[PRIVATE DATA HIDDEN]";
inline constexpr size_t kTracedBodyLimit = size_t{64} << 10;

// Whether a member or header name names a secret: it holds token, secret, password or key.
bool SecretName(std::string_view name);

struct TracedBody {
  std::string text;
  size_t left_out = 0;  // bytes of the body not shown
};

// `json` must be JSON (IsJsonText) for the structure to be read; anything else is shown as
// text. The body is read once, only as far as the limit takes it.
TracedBody TraceBody(const std::string& body, size_t limit = kTracedBodyLimit,
                     TerminalReads reads = TerminalReads::Utf8);

}  // namespace plugin
