// The command object of one plug-in run: metadata, top-level routing and help, and the login
// context, which checkLogin fills once and which is read-only afterwards. Each command group
// is a table of rows in a file of its own (setting, profile, loglevel, trail; profile validate
// in validate), run by the dispatcher of routes.h.
#pragma once

#include <string>
#include <vector>

#include "common/result.h"
#include "host/startup.h"
#include "plugin/console.h"
#include "plugin/http_client.h"
#include "plugin/routes.h"

namespace plugin {

using common::Status;
using common::Result;

class KestrixCmd : public host::Plugin {
 public:
  KestrixCmd(Console& console, HttpSender& sender);

  host::PluginMetadata GetMetadata() override;
  int Run(host::CliConnection& cli, const std::vector<std::string>& args) override;
  // Profile validation and the version without the host; otherwise how to install the
  // binary (without_host.cpp).
  int RunWithoutHost(const std::vector<std::string>& argv) override;
  std::string Shown(std::string_view text) const override;

  // Fills the login context from the host; Run calls it once, before anything else.
  Status checkLogin();
  const LoginContext& login() const { return login_; }
  // The host connection of the run; null without the host.
  host::CliConnection* cli() const { return cli_; }

  // Adds the four shared headers and sends the request (request.cpp).
  Result<HttpResponse> doRequest(HttpRequest request) const;
  // doRequest, where an answer other than 200 becomes its failure ("Failed: " and the body).
  Result<HttpResponse> doRequestOk(HttpRequest request) const;

  Console& console;

 private:
  // Calls a handler with the run's words and turns what it returns into the exit status:
  // "FAILED" and the error's text on failure (on stderr with JSON output), 2 after the option
  // parser has spoken.
  int Finish(const std::vector<std::string>& args, Output output, Status (*handler)(const Call&));
  // "FAILED" and the text, where failures of this output go; status 1.
  int Report(Output output, const std::string& text);
  // Outside text as the stream of this output's failures may show it.
  std::string ShownOn(Output output, std::string_view text) const;
  // The output a command line asks for, and its words without the output option: text
  // unless its row reads.
  static Result<OutputChoice> ChooseOutputFor(const std::vector<std::string>& given);

  HttpSender& sender_;
  host::CliConnection* cli_ = nullptr;
  LoginContext login_;
};

// The top-level "help" route (cf kx help [GROUP]).
Status HelpFunc(const Call& call);

}  // namespace plugin
