// In-memory stand-ins for the host connection and the request sender, for command tests.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "host/cli_connection.h"
#include "plugin/http_client.h"

namespace kxtest {

// A host with a complete login context unless a test changes it. Every call is recorded.
class FakeCli : public host::CliConnection {
 public:
  std::vector<std::string> calls;

  common::Result<std::string> api_endpoint = std::string("https://api.example.test");
  common::Result<bool> logged_in = true;
  common::Result<host::Org> org = host::Org{"org-guid", "org-name"};
  common::Result<host::Space> space = host::Space{"space-guid", "space-name"};
  common::Result<std::string> token = std::string("bearer token-123");
  // Answers of GetSpace by name; a name not listed fails with "Space NAME not found".
  std::vector<host::Space> spaces = {host::Space{"space-guid", "space-name"}};
  common::Result<bool> metadata_accepted = true;

  common::Result<bool> SetPluginMetadata(const host::PluginMetadata&) override {
    calls.push_back("SetPluginMetadata");
    return metadata_accepted;
  }
  common::Result<std::string> ApiEndpoint() override {
    calls.push_back("ApiEndpoint");
    return api_endpoint;
  }
  common::Result<bool> IsLoggedIn() override {
    calls.push_back("IsLoggedIn");
    return logged_in;
  }
  common::Result<host::Org> GetCurrentOrg() override {
    calls.push_back("GetCurrentOrg");
    return org;
  }
  common::Result<host::Space> GetCurrentSpace() override {
    calls.push_back("GetCurrentSpace");
    return space;
  }
  common::Result<std::string> AccessToken() override {
    calls.push_back("AccessToken");
    return token;
  }
  common::Result<host::Space> GetSpace(const std::string& name) override {
    calls.push_back("GetSpace " + name);
    for (const auto& s : spaces) {
      if (s.Name == name) return s;
    }
    return common::Error::Answered("Space " + name + " not found");
  }
};

// Records every request and answers from a queue (200 with an empty body when it runs dry).
class FakeSender : public plugin::HttpSender {
 public:
  std::vector<plugin::HttpRequest> requests;
  std::deque<common::Result<plugin::HttpResponse>> answers;

  common::Result<plugin::HttpResponse> Send(const plugin::HttpRequest& request) override {
    requests.push_back(request);
    if (answers.empty()) return plugin::HttpResponse{200, ""};
    auto answer = answers.front();
    answers.pop_front();
    return answer;
  }
};

}  // namespace kxtest
