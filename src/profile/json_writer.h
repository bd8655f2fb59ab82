// The JSON form of a document: four-space layout, empty members left out.
#pragma once

#include <string>
#include <string_view>

namespace profile {

// Appends `text` as a JSON string: \" \\ \n \r \t; other controls and < > & as \u00xx;
// U+2028 and U+2029 escaped; each byte that is not valid UTF-8 as \ufffd.
void AppendJsonString(std::string& out, std::string_view text);

}  // namespace profile
