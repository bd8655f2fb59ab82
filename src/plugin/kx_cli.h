// The command object of one plug-in run: metadata, routing, help and the login context.
// Each command group is described and implemented in a file of its own (setting, profile,
// loglevel, trail; profile validate in validate); routes runs them.
#pragma once

#include <string>
#include <vector>

#include "common/result.h"
#include "host/plugin.h"
#include "plugin/http_client.h"
#include "plugin/console.h"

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

  // The login context; filled once by checkLogin.
  std::vector<std::string> args;
  host::CliConnection* cli = nullptr;
  std::string AuthURL;
  std::string AccessToken;
  std::string ProjectId;
  std::string OrgId;

  Status checkLogin();

  // Calls a handler and turns what it returns into the exit status: "FAILED" and the error's
  // text on failure, 2 after the option parser has spoken.
  int Finish(Status (KestrixCmd::*handler)());
  // The group named by word 1, or the top-level help.
  Status Route();

  // Adds the four shared headers and sends the request (request.cpp).
  Result<HttpResponse> doRequest(HttpRequest request);
  // doRequest, where an answer other than 200 becomes its failure ("Failed: " and the body).
  Result<HttpResponse> doRequestOk(HttpRequest request);

  // Word `i` of args, or "" when there is none.
  std::string word(size_t i) const;
  // The words from word `i` on (the options of a subcommand start at 3); none past the end.
  std::vector<std::string> wordsFrom(size_t i) const;

  // Top level.
  Status HelpFunc();

  // setting
  Status SettingCommand();
  Status SettingHelpFunc();
  Status setting_create();
  Status setting_update();
  Status setting_delete();
  Status setting_show();
  Status setting_list();

  // profile
  Status ProfileCommand();
  Status ProfileHelpFunc();
  Status profile_validate();
  Status profile_create();
  Status profile_delete();
  Status profile_list();
  Status profile_show();

  // loglevel
  Status LoglevelCommand();
  Status LoglevelHelpFunc();
  Status loglevel_set();
  Status loglevel_show();

  // trail
  Status TrailCommand();
  Status trailHelpFunc();
  Status trail_send();

  Console& console;
  HttpSender& sender;
};

}  // namespace plugin
