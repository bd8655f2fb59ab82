// What the real sender does before and without a server, and its redirect policy against a
// local HTTPS server; the end-to-end suite covers answers, proxies and trust.
#include "plugin/http_client.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "https_server.h"
#include "support/counting_new.h"
#include "support/portable.h"

namespace {

// A loopback port that nothing listens on (bound, then closed).
int ClosedPort() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  close(fd);
  return ntohs(addr.sin_port);
}

class CurlSenderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"HTTPS_PROXY", "https_proxy", "HTTP_PROXY", "http_proxy", "ALL_PROXY",
                             "all_proxy", "NO_PROXY", "no_proxy", "KX_STALL_SECONDS"}) {
      kxtest::UnsetEnv(name);
    }
  }
  void TearDown() override { SetUp(); }
  common::Result<plugin::HttpResponse> Get(const std::string& url,
                                   std::vector<std::pair<std::string, std::string>> headers = {}) {
    return sender_.Send({"GET", url, std::nullopt, std::move(headers)});
  }
  plugin::CurlSender sender_;
};

TEST_F(CurlSenderTest, UnusableUrlsFailBeforeConnecting) {
  struct Case {
    std::string url, error;
  } cases[] = {
      {"", "invalid URL: Bad scheme"},
      {"kestrix.example/v2/setting", "invalid URL: Bad scheme"},
  };
  for (const auto& c : cases) {
    auto answer = Get(c.url);
    ASSERT_FALSE(answer.ok()) << c.url;
    EXPECT_EQ(c.error, answer.error().text) << c.url;
  }
  // Refused before connecting, in libcurl's words: a libcurl with FTP built in (Debian's) names
  // the scheme it may not use; the release's, built without FTP, does not know the scheme.
  auto ftp = Get("ftp://127.0.0.1/x");
  ASSERT_FALSE(ftp.ok());
  const std::string& text = ftp.error().text;
  EXPECT_TRUE(text.find("ftp") != std::string::npos || text == "invalid URL: Unsupported URL scheme") << text;
}

TEST_F(CurlSenderTest, ConnectionFailureIsOneLineOfTheClientsText) {
  int port = ClosedPort();
  auto answer = Get("https://127.0.0.1:" + std::to_string(port) + "/v2/setting",
                    {{"X-Auth-Token", "bearer secret-token"}});
  ASSERT_FALSE(answer.ok());
  const std::string& text = answer.error().text;
  EXPECT_NE(std::string::npos, text.find(std::to_string(port))) << text;
  EXPECT_EQ(std::string::npos, text.find('\n')) << text;
  EXPECT_EQ(std::string::npos, text.find("secret-token")) << text;
}

TEST_F(CurlSenderTest, AProxyFromTheEnvironmentIsUsed) {
  // The proxy's port is closed, so the failure names it rather than the service.
  int proxy = ClosedPort();
  int service = ClosedPort();
  kxtest::SetEnv("HTTPS_PROXY", ("http://127.0.0.1:" + std::to_string(proxy)).c_str());
  auto answer = Get("https://127.0.0.1:" + std::to_string(service) + "/");
  ASSERT_FALSE(answer.ok());
  EXPECT_NE(std::string::npos, answer.error().text.find(std::to_string(proxy))) << answer.error().text;
  kxtest::SetEnv("NO_PROXY", "127.0.0.1");
  answer = Get("https://127.0.0.1:" + std::to_string(service) + "/");
  ASSERT_FALSE(answer.ok());
  EXPECT_NE(std::string::npos, answer.error().text.find(std::to_string(service))) << answer.error().text;
}

TEST_F(CurlSenderTest, HeaderValuesCannotSplitTheRequest) {
  for (const std::string& value : {std::string("a\r\nX-Injected: 1"), std::string("a\0b", 3), std::string("a\x7f")}) {
    auto answer = Get("https://127.0.0.1:1/", {{"X-Auth-Token", value}});
    ASSERT_FALSE(answer.ok());
    EXPECT_EQ("invalid header field value for \"X-Auth-Token\"", answer.error().text);
  }
}

// A proxy URL that libcurl would quote whole in its error (password and all) is refused
// first, naming the variable and showing the URL without its user-info; nothing is sent.
TEST_F(CurlSenderTest, AMalformedProxyIsRefusedWithoutItsPassword) {
  const std::string port = std::to_string(ClosedPort());
  const std::string target = "https://127.0.0.1:" + port + "/";
  const std::string encode =
      "; a '#', '/', '?', '@' or space in the user name or password must be written as %23, %2F, %3F, %40 or %20";
  struct Case {
    std::string variable, url, secret, error;
  } cases[] = {
      {"HTTPS_PROXY", "http://alice:Pa#ss9@127.0.0.1:1", "Pa#ss9",
       "HTTPS_PROXY is not a proxy URL that kx can use (http://***@127.0.0.1:1): Port number was not a decimal "
       "number between 0 and 65535" + encode},
      {"https_proxy", "http://alice:Pa/ss9@127.0.0.1:1", "Pa/ss9",
       "https_proxy is not a proxy URL that kx can use (http://***@127.0.0.1:1): Port number was not a decimal "
       "number between 0 and 65535" + encode},
      {"HTTP_PROXY", "http://alice:P@ss9@127.0.0.1:1", "P@ss9",
       "HTTP_PROXY is not a proxy URL that kx can use (http://***@127.0.0.1:1): Bad hostname" + encode},
      {"http_proxy", "http://alice:Pa ss9@127.0.0.1:1", "Pa ss9",
       "http_proxy is not a proxy URL that kx can use (http://***@127.0.0.1:1): Bad password" + encode},
      {"HTTPS_PROXY", "http://alice:Pass9@127.0.0.1:99999", "Pass9",
       "HTTPS_PROXY is not a proxy URL that kx can use (http://***@127.0.0.1:99999): Port number was not a "
       "decimal number between 0 and 65535" + encode},
      // Parses, but only because the password's '#' ends the user-info: "alice" would be the
      // proxy host, "1234" its port.
      {"HTTPS_PROXY", "http://alice:1234#x@127.0.0.1:1", "1234#x",
       "HTTPS_PROXY is not a proxy URL that kx can use (http://***@127.0.0.1:1): an '@' follows its host" + encode},
      {"HTTPS_PROXY", "http://proxy example:1", "",
       "HTTPS_PROXY is not a proxy URL that kx can use (http://proxy example:1): Bad hostname"},
      // libcurl cannot decode these for the proxy's login and would go without the proxy.
      {"HTTPS_PROXY", "http://alice:p%09ssw0rd@127.0.0.1:1", "ssw0rd",
       "HTTPS_PROXY is not a proxy URL that kx can use (http://***@127.0.0.1:1): its user name or password holds "
       "an encoded control character (%00 to %1F)"},
      {"http_proxy", "http://alice:p%0Assw0rd@127.0.0.1:1", "ssw0rd",
       "http_proxy is not a proxy URL that kx can use (http://***@127.0.0.1:1): its user name or password holds "
       "an encoded control character (%00 to %1F)"},
      {"HTTPS_PROXY", "http://al%00ice:pssw0rd@127.0.0.1:1", "ssw0rd",
       "HTTPS_PROXY is not a proxy URL that kx can use (http://***@127.0.0.1:1): its user name or password holds "
       "an encoded control character (%00 to %1F)"},
  };
  for (const auto& c : cases) {
    SetUp();
    kxtest::SetEnv(c.variable.c_str(), c.url.c_str());
    auto answer = Get(target, {{"X-Auth-Token", "bearer secret-token"}});
    ASSERT_FALSE(answer.ok()) << c.url;
    EXPECT_EQ(c.error, answer.error().text);
    if (!c.secret.empty()) {
      EXPECT_EQ(std::string::npos, answer.error().text.find(c.secret)) << answer.error().text;
    }
  }
  // libcurl's own refusal of a scheme shows the URL without the user-info too.
  SetUp();
  kxtest::SetEnv("HTTPS_PROXY", "htp://alice:Pass9@127.0.0.1:1");
  auto answer = Get(target);
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ("Unsupported proxy scheme for 'htp://***@127.0.0.1:1'", answer.error().text);
}

TEST_F(CurlSenderTest, TheStallBoundMayOnlyBeLowered) {
  const std::string target = "https://127.0.0.1:" + std::to_string(ClosedPort()) + "/";
  for (const char* value : {"0", "61", "-1", "1.5", "x", " 5", "99999999999999999999"}) {
    kxtest::SetEnv("KX_STALL_SECONDS", value);
    auto answer = Get(target);
    ASSERT_FALSE(answer.ok()) << value;
    EXPECT_EQ("KX_STALL_SECONDS must be a whole number of seconds from 1 to 60; nothing was sent", answer.error().text)
        << value;
  }
  for (const char* value : {"1", "60"}) {
    kxtest::SetEnv("KX_STALL_SECONDS", value);
    auto answer = Get(target);
    ASSERT_FALSE(answer.ok()) << value;
    EXPECT_NE(std::string::npos, answer.error().text.find("Failed to connect")) << answer.error().text;
  }
}

// A head that the server would not read to its end would hang the command: it is refused
// before connecting, naming the URL or the header (never its value) that makes it too long.
TEST_F(CurlSenderTest, AnOversizedHeadIsRefusedBeforeConnecting) {
  const std::string base = "https://127.0.0.1:" + std::to_string(ClosedPort());
  const std::string limit = " bytes): a request's URL and headers may take at most 64 KiB";
  const std::string long_path = "/v2/access/" + std::string(70000, 'i');
  const std::string secret = "bearer " + std::string(70000, 's');
  std::vector<std::pair<std::string, std::string>> many;
  for (int i = 0; i < 70; ++i) many.emplace_back("X-Part-" + std::to_string(i), std::string(1000 + i, 'v'));
  many.emplace_back("X-Largest", std::string(3000, 'w'));
  struct Case {
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string error;
  } cases[] = {
      {base + long_path, {}, "the request URL is too long (" + std::to_string(base.size() + long_path.size()) + limit},
      {base + "/", {{"X-Auth-Token", secret}},
       "the request header \"X-Auth-Token\" is too long (" + std::to_string(secret.size() + 16) + limit},
      {base + "/", many, "the request header \"X-Largest\" is too long (3013" + limit},
  };
  for (const auto& c : cases) {
    auto answer = Get(c.url, c.headers);
    ASSERT_FALSE(answer.ok());
    EXPECT_EQ(c.error, answer.error().text);
  }
}

// The shared headers carry the access token, so a URL without TLS is not even connected to.
TEST_F(CurlSenderTest, PlainHttpIsRefused) {
  const std::string port = std::to_string(ClosedPort());
  for (const std::string& url : {"http://127.0.0.1:" + port + "/", "HTTP://127.0.0.1:" + port + "/"}) {
    auto answer = Get(url, {{"X-Auth-Token", "bearer secret-token"}});
    ASSERT_FALSE(answer.ok());
    const std::string& text = answer.error().text;
    EXPECT_NE(std::string::npos, text.find("\"http\"")) << text;
    EXPECT_EQ(std::string::npos, text.find(port)) << text;  // not a failed connection
  }
}

// Against a local HTTPS server whose certificate SSL_CERT_FILE names. Redirects: which answers
// are followed for which method, the followed request a bare GET (no body, none of the
// caller's headers: the access token stays behind), and the cap of 10.
class HttpsServiceTest : public CurlSenderTest {
 protected:
  void SetUp() override {
    CurlSenderTest::SetUp();
    kxtest::UnsetEnv("SSL_CERT_DIR");
    kxtest::SetEnv("SSL_CERT_FILE", cert_.c_str());
  }
  void TearDown() override {
    kxtest::UnsetEnv("SSL_CERT_FILE");
    CurlSenderTest::TearDown();
    std::filesystem::remove_all(dir_);
  }
  // Answers /start with `status` and a Location of /final (where none is given), /final with
  // 200 "final", /loop with a redirect to itself.
  int status_ = 302;
  std::string location_ = "/final";
  std::string dir_ = kxtest::MakeTempDir("kx-redirect");
  std::string cert_ = dir_ + "/server.pem";
  httpstest::HttpsServer server_{cert_, [this](const httpstest::Request& r) {
                                   if (r.target == "/start") return httpstest::Reply{status_, location_, "redirect"};
                                   if (r.target == "/loop") return httpstest::Reply{302, "/loop", ""};
                                   return httpstest::Reply{200, "", "final"};
                                 }};
};

TEST_F(HttpsServiceTest, FollowedByMethodAndStatus) {
  struct Case {
    std::string method;
    int status;
    bool followed;
  } cases[] = {
      {"GET", 301, true},     {"GET", 302, true},     {"GET", 303, true},    {"GET", 307, true},
      {"GET", 308, false},    {"PUT", 302, true},     {"PUT", 303, true},    {"PUT", 301, false},
      {"PUT", 307, false},    {"POST", 302, true},    {"POST", 303, true},   {"POST", 307, false},
      {"DELETE", 302, false}, {"DELETE", 307, false},
  };
  size_t seen = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.method + " " + std::to_string(c.status));
    status_ = c.status;
    std::optional<std::string> body;
    if (c.method == "PUT" || c.method == "POST") body = "{\"a\":1}";
    auto answer = sender_.Send({c.method, server_.Url("/start"), body,
                                {{"X-Auth-Token", "bearer secret-token"}, {"X-Auth-Project-Id", "p1"}}});
    ASSERT_TRUE(answer.ok()) << answer.error().text;
    EXPECT_EQ(answer->status, c.followed ? 200 : c.status);
    EXPECT_EQ(answer->body, c.followed ? "final" : "redirect");
    const auto requests = server_.requests();
    ASSERT_EQ(requests.size(), seen + (c.followed ? 2 : 1));
    const httpstest::Request& first = requests[seen];
    EXPECT_EQ(first.method, c.method);
    EXPECT_TRUE(first.Has("X-Auth-Token"));
    EXPECT_EQ(first.body, body.value_or(""));
    if (c.followed) {
      const httpstest::Request& second = requests[seen + 1];
      EXPECT_EQ(second.method, "GET");
      EXPECT_EQ(second.target, "/final");
      EXPECT_EQ(second.body, "");
      EXPECT_FALSE(second.Has("X-Auth-Token"));
      EXPECT_FALSE(second.Has("X-Auth-Project-Id"));
      EXPECT_FALSE(second.Has("Content-Length"));
    }
    seen = requests.size();
  }
}

TEST_F(HttpsServiceTest, TenRedirectsAtMost) {
  auto answer = Get(server_.Url("/loop"));
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error().text, "stopped after 10 redirects");
  EXPECT_EQ(server_.requests().size(), 10u);
}

TEST_F(HttpsServiceTest, ARedirectWithoutLocationIsAFailure) {
  location_ = "";
  auto answer = Get(server_.Url("/start"));
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error().text, "302 response missing Location header");
}

// An answer that memory cannot hold ends the request with the client's memory error: the
// body's growth fails inside libcurl's write callback, through which nothing may be thrown.
TEST_F(HttpsServiceTest, AnAnswerThatMemoryCannotHoldIsAnError) {
  const std::string large(size_t{4} << 20, 'a');
  httpstest::HttpsServer big(dir_ + "/big.pem", [&large](const httpstest::Request&) {
    return httpstest::Reply{200, "", large};
  });
  kxtest::SetEnv("SSL_CERT_FILE", (dir_ + "/big.pem").c_str());
  kxtest::alloc::t_fail_from = size_t{1} << 20;
  auto answer = Get(big.Url("/"));
  kxtest::alloc::t_fail_from = 0;
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error().text, "not enough memory to complete the request");
  auto whole = Get(big.Url("/"));
  ASSERT_TRUE(whole.ok()) << whole.error().text;
  EXPECT_EQ(whole->body.size(), large.size());
}

// An option libcurl refuses, by its own answer to the handle, becomes an error naming it.
TEST(CurlOptionStatus, NamesTheRefusedOption) {
  std::unique_ptr<CURL, void (*)(CURL*)> handle(curl_easy_init(), curl_easy_cleanup);
  ASSERT_NE(nullptr, handle);
  const CURLcode unknown = curl_easy_setopt(handle.get(), static_cast<CURLoption>(CURLOPTTYPE_LONG + 9999), 1L);
  ASSERT_EQ(CURLE_UNKNOWN_OPTION, unknown);
  const CURLcode bad_value = curl_easy_setopt(handle.get(), CURLOPT_CONNECTTIMEOUT, -1L);
  ASSERT_NE(CURLE_OK, bad_value);
  ASSERT_NE(CURLE_UNKNOWN_OPTION, bad_value);

  struct Case {
    CURLcode code;
    std::string option, needed_for, error;
  } cases[] = {
      {unknown, "CURLOPT_SSL_CTX_FUNCTION", "to bound the TLS handshake",
       "this libcurl does not support CURLOPT_SSL_CTX_FUNCTION, needed to bound the TLS handshake"},
      {CURLE_NOT_BUILT_IN, "CURLOPT_PROTOCOLS_STR", "", "this libcurl does not support CURLOPT_PROTOCOLS_STR"},
      {bad_value, "CURLOPT_CONNECTTIMEOUT", "",
       std::string("libcurl refused CURLOPT_CONNECTTIMEOUT: ") + curl_easy_strerror(bad_value)},
  };
  for (const auto& c : cases) {
    const common::Status status = plugin::CurlOptionStatus(c.code, c.option, c.needed_for);
    ASSERT_FALSE(status.ok()) << c.option;
    EXPECT_EQ(c.error, status.error().text);
  }
  EXPECT_TRUE(plugin::CurlOptionStatus(CURLE_OK, "CURLOPT_PROXY").ok());
}

TEST(PathSegment, EncodesEverythingButUnreserved) {
  struct Case {
    std::string word, segment;
  } cases[] = {
      {"7c1f-AZaz09-._~", "7c1f-AZaz09-._~"},
      {"a/b", "a%2Fb"},
      {"x?y=1#z", "x%3Fy%3D1%23z"},
      {"../admin", "..%2Fadmin"},
      {"..", "%2E%2E"},
      {".", "%2E"},
      {"...", "..."},
      {"a b%", "a%20b%25"},
      {"caf\xC3\xA9", "caf%C3%A9"},
      {std::string("\0\r\n", 3), "%00%0D%0A"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(c.segment, plugin::PathSegment(c.word)) << c.word;
}

}  // namespace
