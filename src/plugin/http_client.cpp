// PLACEHOLDER until the shell is built.
#include "plugin/http_client.h"

namespace kx {

Result<HttpResponse> CurlSender::Send(const HttpRequest&) { return Error{"http: not built yet"}; }

}  // namespace kx
