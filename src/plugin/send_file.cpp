#include "plugin/send_file.h"

#include <string>

#include "plugin/command_files.h"
#include "plugin/flags.h"
#include "plugin/kx_cli.h"

namespace plugin {

using common::Status;
using common::Result;
using common::Fail;

Status SendFile(KestrixCmd& cmd, const FileSend& send) {
  FlagSet flags(std::string(send.command), cmd.console.err);
  std::string file;
  const std::string usage(send.fileUsage);
  flags.StringVar(file, "file", usage);
  flags.StringVar(file, "f", usage);
  if (Status parsed = flags.Parse(cmd.wordsFrom(3)); !parsed.ok()) return parsed;
  if (file.empty()) return Fail(std::string(send.missingFile));

  // The file goes out as it lies on disk; only the service judges it.
  Result<std::string> body = ReadFileBounded(file);
  if (!body) return Fail(send.unreadable.With(file));
  Result<HttpResponse> answer = cmd.doRequestOk(
      {std::string(send.method), cmd.AuthURL + std::string(send.path), std::move(*body), {}});
  if (!answer) return answer.error();
  cmd.console.out << cmd.console.Success("Success") << '\n';
  return {};
}

}  // namespace plugin
