// The subcommands that send one file to the service as it lies on disk (setting create and
// update, profile create, trail send): each is a description, and one function runs them.
#pragma once

#include <string_view>

#include "common/result.h"
#include "plugin/phrase.h"
#include "plugin/routes.h"

namespace plugin {

using common::Status;

class Call;

// --file|-f of setting create and update and of trail send, one row so that they stay alike.
inline constexpr OptionRow kSendFileOption[] = {
    {"file", "f", OptionRow::kText, "Specify service provider settings file('PATH/filename')."},
};

struct FileSend {
  std::string_view missingFile;  // the failure when no file is named
  Phrase unreadable;             // the failure, around the file's name, when it cannot be read
  std::string_view method;       // "POST", "PUT"
  std::string_view path;         // after the service URL: "/v2/setting"
};

// Reads the file that the call's --file|-f option names (bounded), sends it, and says
// "Success" when the service answers 200.
Status SendFile(const Call& call, const FileSend& send);

}  // namespace plugin
