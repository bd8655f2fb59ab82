/*
 * Takes the arguments from the wide command line and falls back to argv when that cannot be split
 * or its count differs from argc.
 */
#include <windows.h>
#include <shellapi.h>

#include "platform/process.h"
#include "platform/text_windows.h"

namespace platform {

std::vector<std::string> Arguments(int argc, char** argv) {
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr || count != argc) {
    if (wide != nullptr) LocalFree(wide);
    return std::vector<std::string>(argv, argv + argc);
  }
  std::vector<std::string> args;
  for (int i = 0; i < count; ++i) args.push_back(Narrow(wide[i]));
  // One call frees the array and its strings.
  LocalFree(wide);
  return args;
}

void IgnoreBrokenPipe() {}

}  // namespace platform
