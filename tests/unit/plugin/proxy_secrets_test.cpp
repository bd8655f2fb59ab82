// The user-info of a proxy URL never reaches a text kx prints, however the URL is malformed.
#include "plugin/proxy_secrets.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using plugin::HiddenProxyUrl;
using plugin::WithoutProxySecrets;

TEST(HiddenProxyUrl, EverythingBeforeTheLastAtGoes) {
  struct Case {
    std::string url, hidden;
  } cases[] = {
      {"http://alice:Pa#ss9@127.0.0.1:1", "http://***@127.0.0.1:1"},
      {"http://alice:Pa/ss9@127.0.0.1:1", "http://***@127.0.0.1:1"},
      {"http://alice:P@ss9@127.0.0.1:1", "http://***@127.0.0.1:1"},
      {"http://alice:Pa ss9@127.0.0.1:1", "http://***@127.0.0.1:1"},
      {"http://alice:Pass9@127.0.0.1:99999", "http://***@127.0.0.1:99999"},
      {"htp://alice:Pass9@proxy.example:3128", "htp://***@proxy.example:3128"},
      {"alice:Pass9@proxy.example:3128", "***@proxy.example:3128"},
      {"http://alice:1234#x@127.0.0.1:1/", "http://***@127.0.0.1:1/"},
      {"http://@proxy.example", "http://***@proxy.example"},
      {"http://proxy.example:3128", "http://proxy.example:3128"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(c.hidden, HiddenProxyUrl(c.url)) << c.url;
}

TEST(WithoutProxySecrets, LibcurlsTextsLoseTheUserInfo) {
  struct Case {
    std::string url, text, shown;
  } cases[] = {
      {"http://alice:Pa#ss9@127.0.0.1:1", "Unsupported proxy syntax in 'http://alice:Pa#ss9@127.0.0.1:1'",
       "Unsupported proxy syntax in 'http://***@127.0.0.1:1'"},
      {"htp://alice:Pass9@127.0.0.1:1", "Unsupported proxy scheme for 'htp://alice:Pass9@127.0.0.1:1'",
       "Unsupported proxy scheme for 'htp://***@127.0.0.1:1'"},
      // Parts of the URL, as written and percent-decoded.
      {"http://alice:s%40cret@p:1", "user alice:s@cret, password s@cret or s%40cret", "user ***, password *** or ***"},
      // A short password is masked only inside the whole user-info.
      {"http://bob:abc@p:1", "bob:abc can connect to abc", "*** can connect to abc"},
      // Stars in the secret: another mask, so that no star of a mask completes a secret.
      {"http://u:**x*@p:1", "u:**x* and **x*", "### and ###"},
      {"http://u:*#~x<hidden>@p:1", "u:*#~x<hidden>", "(a text that would show the proxy's user name or password)"},
      // Nothing to hide.
      {"http://proxy.example:3128", "Could not resolve proxy: proxy.example", "Could not resolve proxy: proxy.example"},
      {"", "text", "text"},
      {"http://u:p@h", "Failed to connect to h port 3128", "Failed to connect to h port 3128"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.shown, WithoutProxySecrets(c.text, c.url)) << c.url;
}

// Exact outputs where the forms of one password meet: an escape as its last three characters
// is decoded too, and where two secrets start at one place the longer is masked whole.
TEST(WithoutProxySecrets, EachFormOfThePasswordMaskedWhole) {
  struct Case {
    std::string url, text, shown;
  } cases[] = {
      {"http://u:s3cret%21@p:1", "proxy said s3cret! twice: s3cret!", "proxy said *** twice: ***"},
      {"http://u:s3cret%21@p:1", "as written s3cret%21.", "as written ***."},
      {"http://u:pass%25@p:1", "pass%25 or pass% or u:pass%25", "*** or *** or ***"},
      {"http://u:pass%25@p:1", "u:pass%", "***"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.shown, WithoutProxySecrets(c.text, c.url)) << c.url << " " << c.text;
}

// Whatever the text, a secret does not survive: not even one that a mask's edge would
// complete ("xaa" with the secret "aa*" would give "x***" + ... under a star mask).
TEST(WithoutProxySecrets, NoSecretSurvivesAnyText) {
  const std::string url = "http://a*:aa*a@h";
  for (const std::string text : {"aa*aa*a", "a*:aa*a*:aa*a", "xaa*aq", "aa*a*a", "***aa*a"}) {
    const std::string shown = WithoutProxySecrets(text, url);
    EXPECT_EQ(std::string::npos, shown.find("a*:aa*a")) << text << " -> " << shown;
    EXPECT_EQ(std::string::npos, shown.find("aa*a")) << text << " -> " << shown;
  }
}

}  // namespace
