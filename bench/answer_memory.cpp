// Runs one reading command (profile list, profile show, loglevel show, setting list, or
// setting list --output json) on an answer body taken from a file, with a stand-in host and
// service, and discards the output: run under /usr/bin/time -v to see the peak memory that
// reading the answer costs. With "trace", the stand-in service traces the request and the
// answer as the real sender does under CF_TRACE (into /dev/null).
//   answer_memory list|show|loglevel|setting|settingjson FILE [trace]
#include <algorithm>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>

#include "host/cli_connection.h"
#include "plugin/kx_cli.h"
#include "plugin/trace.h"

namespace {

class Host : public host::CliConnection {
 public:
  common::Result<bool> SetPluginMetadata(const host::PluginMetadata&) override { return true; }
  common::Result<std::string> ApiEndpoint() override { return std::string("https://api.bench.test"); }
  common::Result<bool> IsLoggedIn() override { return true; }
  common::Result<host::Org> GetCurrentOrg() override { return host::Org{"org", "org"}; }
  common::Result<host::Space> GetCurrentSpace() override { return host::Space{"space", "space"}; }
  common::Result<std::string> AccessToken() override { return std::string("token"); }
  common::Result<host::Space> GetSpace(const std::string& name) override {
    return host::Space{"space", name};
  }
};

class Service : public plugin::HttpSender {
 public:
  std::string body;
  plugin::Trace* trace = nullptr;
  common::Result<plugin::HttpResponse> Send(const plugin::HttpRequest& request) override {
    plugin::HttpResponse answer{200, std::move(body)};
    // As CurlSender::Send calls it: the request, then the answer with its head.
    if (trace != nullptr) {
      trace->Request(request.method, request.url, request.headers, request.body ? &*request.body : nullptr);
      trace->Response(answer.status, "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n\r\n", answer.body);
    }
    return answer;
  }
};

// Counts what is written and keeps its first bytes, without holding the rest.
class Sink : public std::streambuf {
 public:
  size_t bytes = 0;
  std::string head;

 protected:
  int overflow(int c) override {
    if (c != EOF) xsputn(reinterpret_cast<const char*>(&c), 1);
    return c;
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    bytes += static_cast<size_t>(n);
    if (head.size() < 300) head.append(s, std::min<size_t>(static_cast<size_t>(n), 300 - head.size()));
    return n;
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && !(argc == 4 && std::string(argv[3]) == "trace")) {
    std::cerr << "usage: answer_memory list|show|loglevel|setting|settingjson FILE [trace]\n";
    return 2;
  }
  const std::string which = argv[1];
  Service service;
  std::ifstream file(argv[2], std::ios::binary);
  service.body.assign(std::istreambuf_iterator<char>(file), {});
  std::unique_ptr<plugin::Trace> trace;
  if (argc == 4) {
    trace = plugin::Trace::FromSetting("/dev/null", std::cerr);
    service.trace = trace.get();
  }
  Sink sink;
  std::ostream out(&sink);
  plugin::Console console(out, std::cerr, false);
  plugin::KestrixCmd cmd(console, service);
  Host host;
  std::vector<std::string> args = {"kx", "profile", "list"};
  if (which == "show") args = {"kx", "profile", "show", "x"};
  if (which == "loglevel") args = {"kx", "loglevel", "show"};
  if (which == "setting") args = {"kx", "setting", "list"};
  if (which == "settingjson") args = {"kx", "setting", "list", "--output", "json"};
  const int status = cmd.Run(host, args);
  std::cerr << "status " << status << ", " << sink.bytes << " bytes printed, beginning:\n"
            << sink.head << "\n";
  return 0;
}
