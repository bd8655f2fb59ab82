#include "plugin/send_file.h"

#include <string>

#include "plugin/command_files.h"
#include "plugin/routes.h"

namespace plugin {

using common::Status;
using common::Result;
using common::Fail;

Status SendFile(const Call& call, const FileSend& send) {
  const std::string& file = call.options.Text("file");
  if (file.empty()) return Fail(std::string(send.missingFile));

  // The file goes out as it lies on disk; only the service judges it.
  Result<std::string> body = ReadFileBounded(file);
  if (!body) return Fail(send.unreadable.With(file));
  Result<HttpResponse> answer = call.doRequestOk(
      {std::string(send.method), call.login.AuthURL + std::string(send.path), std::move(*body), {}});
  if (!answer) return answer.error();
  call.console.out << call.console.Success("Success") << '\n';
  return {};
}

}  // namespace plugin
