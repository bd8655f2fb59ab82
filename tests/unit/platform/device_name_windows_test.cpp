// Windows' reserved device names, as the reader and the replacer recognise them.
#include "platform/device_name_windows.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The table pins the rule that only the last path component counts, and only up to its first dot:
// LPT0.x.y is a device, aux\profile.yaml and profile.nul are not. COM needs exactly one digit, so
// COM and com10 are ordinary names.
TEST(DeviceName, ReservedNamesWithAnyExtensionAndCase) {
  struct Case {
    std::wstring path;
    bool device;
  } cases[] = {
      {L"aux.yaml", true},       {L"AUX", true},           {L"COM1.yaml", true},     {L"com9.json", true},
      {L"CON.yaml", true},       {L"nul.yaml", true},      {L"Nul .json", true},     {L"prn", true},
      {L"LPT0.x.y", true},       {L"con:", true},          {L"conin$", true},        {L"CONOUT$.txt", true},
      {L"COM\u00b9.yaml", true}, {L"dir\\aux.yaml", true}, {L"C:\\d/lpt3.json", true}, {L"C:aux", true},
      {L"auxiliary.yaml", false}, {L"com10.yaml", false},  {L"COM.yaml", false},     {L"xaux.yaml", false},
      {L"aux\\profile.yaml", false}, {L"profile.nul", false}, {L"", false},         {L"con1.json", false},
  };
  for (const Case& c : cases) {
    // Narrowing each wide character affects only the failure message, where the superscript one
    // becomes a single byte; the check itself gets the wide path.
    EXPECT_EQ(c.device, platform::IsDeviceName(c.path)) << std::string(c.path.begin(), c.path.end());
  }
}

}  // namespace
