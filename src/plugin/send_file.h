// The subcommands that send one file to the service as it lies on disk (setting create and
// update, profile create, trail send): each is a description, and one function runs them.
#pragma once

#include <string_view>

#include "common/result.h"
#include "plugin/phrase.h"

namespace plugin {

using common::Status;

class KestrixCmd;

struct FileSend {
  std::string_view command;      // the option set's name: "kx setting create"
  std::string_view fileUsage;    // the help line of --file and -f
  std::string_view missingFile;  // the failure when no file is named
  Phrase unreadable;             // the failure, around the file's name, when it cannot be read
  std::string_view method;       // "POST", "PUT"
  std::string_view path;         // after the service URL: "/v2/setting"
};

// Parses --file|-f from word 3 on, reads the file (bounded), sends it, and says "Success"
// when the service answers 200.
Status SendFile(KestrixCmd& cmd, const FileSend& send);

}  // namespace plugin
