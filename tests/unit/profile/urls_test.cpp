// The url, uri and uuid tests of the rule engine.
#include <gtest/gtest.h>

#include <string>

#include "profile/rules.h"
#include "profile/urls.h"

namespace profile {
namespace {

struct Reference {
  std::string text;
  bool url;
  bool uri;
};

void PrintTo(const Reference& r, std::ostream* os) { *os << "\"" << r.text << "\""; }

class References : public testing::TestWithParam<Reference> {};

TEST_P(References, UrlAndUri) {
  EXPECT_EQ(GetParam().url, IsUrl(GetParam().text)) << "url";
  EXPECT_EQ(GetParam().uri, IsUri(GetParam().text)) << "uri";
}

INSTANTIATE_TEST_SUITE_P(
    Table, References,
    testing::Values(
        // Absolute URLs.
        Reference{"https://api.example.com/v1/items", true, true}, Reference{"http://host", true, true},
        Reference{"http://", true, true}, Reference{"https://user:pa%20ss@host:8080/p?q=1", true, true},
        Reference{"svn+ssh://host/repo", true, true}, Reference{"a.b-c+d://x", true, true},
        // Scheme with an opaque part, or nothing at all.
        Reference{"mailto:x", true, true}, Reference{"x:", true, true}, Reference{"urn:isbn:0451450523", true, true},
        Reference{"mailto:%zz", true, true},
        // Fragments are cut off first.
        Reference{"https://host/a#frag%zz", true, true}, Reference{"#only-fragment", false, false},
        Reference{"", false, false},
        // Without a scheme: an absolute path or "*" only.
        Reference{"/v2/items?x=1", false, true}, Reference{"/", false, true}, Reference{"*", false, true},
        Reference{"//host/path", false, true}, Reference{"items", false, false},
        Reference{"api.example.com", false, false}, Reference{"?x=1", false, false}, Reference{"*?x", false, false},
        Reference{"1http://host", false, false}, Reference{":foo", false, false}, Reference{"a/b:c", false, false},
        // Percent escapes in the path and user information.
        Reference{"/a%2Fb", false, true}, Reference{"/a%2", false, false}, Reference{"/a%zzb", false, false},
        Reference{"http://host/a%g0", false, false}, Reference{"http://us%er@host", false, false},
        Reference{"/p?q=%zz", false, true},
        // Hosts.
        Reference{"http://[::1]:8080/x", true, true}, Reference{"http://[::1]", true, true},
        Reference{"http://[::1]:", true, true}, Reference{"http://[::1/x", false, false},
        Reference{"http://[::1]x/", false, false}, Reference{"http://[::1]:80a", false, false},
        Reference{"http://ho%20st/", false, false}, Reference{"http://[fe80::1%25en0]/", false, false},
        Reference{"http://a@b@host:port/", true, true},
        // No other character is refused.
        Reference{"http://ho st/a b", true, true}, Reference{"/a\tb", false, true}));

struct Uuid {
  std::string text;
  bool valid;
};

class Uuids : public testing::TestWithParam<Uuid> {};

TEST_P(Uuids, LowerCaseHexGroups) { EXPECT_EQ(GetParam().valid, IsUuid(GetParam().text)) << GetParam().text; }

INSTANTIATE_TEST_SUITE_P(Table, Uuids,
                         testing::Values(Uuid{"0f8fad5b-d9cb-469f-a165-70867728950e", true},
                                         Uuid{"00000000-0000-0000-0000-000000000000", true},
                                         Uuid{"0F8FAD5B-D9CB-469F-A165-70867728950E", false},
                                         Uuid{"{0f8fad5b-d9cb-469f-a165-70867728950e}", false},
                                         Uuid{"0f8fad5bd9cb469fa16570867728950e", false},
                                         Uuid{"0f8fad5b_d9cb_469f_a165_70867728950e", false},
                                         Uuid{"0f8fad5b-d9cb-469f-a165-70867728950", false},
                                         Uuid{"0f8fad5b-d9cb-469f-a165-70867728950e0", false},
                                         Uuid{"0f8fad5b-d9cb-469f-a165-70867728950g", false},
                                         Uuid{"0f8fad5bd-9cb-469f-a165-70867728950e", false}));

}  // namespace
}  // namespace profile
