// A plug-in file that asks the system itself whether stdout is a terminal: room_arrows.cmake
// must refuse it, as only platform may include a header of one operating system.
#include <string>

#include <Windows.h>
#include <unistd.h>

#include "platform/terminal.h"
