// The `url` and `uri` rule words: a text read as a reference of the kind a request line
// carries, after its fragment is cut off.
#pragma once

#include <string_view>

namespace profile {

// A reference with a scheme ("https://host/path", "mailto:x", "x:").
bool IsUrl(std::string_view text);

// A reference with or without a scheme ("/v2/items?x=1", "*", "https://host").
bool IsUri(std::string_view text);

}  // namespace profile
