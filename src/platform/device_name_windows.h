// Windows' reserved device names: CON, PRN, AUX, NUL, COM0-9, LPT0-9 and the console's own
// names open the device wherever they stand in a path, with any extension, in any case.
#pragma once

#include <string_view>

namespace platform {

// Whether the last part of `path` names a device rather than a file ("aux.yaml", "dir\COM1",
// "Nul .json", "con:").
bool IsDeviceName(std::wstring_view path);

}  // namespace platform
