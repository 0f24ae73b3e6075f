#include "service/url.h"

#include <gtest/gtest.h>

#include "service/http.h"

namespace drovix {
namespace {

TEST(RedactUrlTest, DropsCredentialsFromAddresses) {
  struct Case {
    std::string in, want;
  };
  const Case cases[] = {
      {"https://h/api/v1/dx/apiKey/release", "https://h/api/v1/dx/apiKey/release"},
      {"https://bucket.s3/k/app.apk?X-Sig=secret&X-Exp=1", "https://bucket.s3/k/app.apk"},
      {"https://user:pass@host:8443/p?q#f", "https://host:8443/p"},
      {"https://host/p@q?x=a@b", "https://host/p@q"},
      {"http://host#frag", "http://host"},
      {"/apiKey/healthCheck", "/apiKey/healthCheck"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(redactUrl(c.in), c.want);
  }
}

TEST(UrlSafeToPasteTest, EncodesWhatAShellOrYamlWouldReadAndKeepsTheRest) {
  struct Case {
    std::string in;
    std::optional<std::string> want;
  };
  const Case cases[] = {
      {"https://share.example/s/abc?x=1&y=a%2Fb#top", "https://share.example/s/abc?x=1&y=a%2Fb#top"},
      {"HTTP://[::1]:8080/s/(a)*;b,c=d+e!~@:", "HTTP://[::1]:8080/s/(a)*;b,c=d+e!~@:"},
      {R"(https://share.example/s/abc"; touch /tmp/x; echo "$(touch /tmp/y))",
       "https://share.example/s/abc%22;%20touch%20/tmp/x;%20echo%20%22%24(touch%20/tmp/y)"},
      {"https://s/`id`\\'x'", "https://s/%60id%60%5C%27x%27"},
      {"https://s/a\tb\nc\rd\x7f", "https://s/a%09b%0Ac%0Dd%7F"},
      {"https://s/<b>^{x|y}", "https://s/%3Cb%3E%5E%7Bx%7Cy%7D"},
      {"https://s/caf\xc3\xa9\xe2\x80\xae", "https://s/caf%C3%A9%E2%80%AE"},
      {"https://s/100%!%4", "https://s/100%25!%254"},
      {"https://s/1##teamcity[x]#y", "https://s/1#%23teamcity[x]%23y"},
      {"https://s/a?b#c", "https://s/a?b#c"},
      {"", std::nullopt},
      {"share.example/s/abc", std::nullopt},
      {"/s/abc", std::nullopt},
      {"javascript:alert(1)", std::nullopt},
      {"ftp://share.example/s/abc", std::nullopt},
      {"https:/share.example", std::nullopt},
      {"https://", std::nullopt},
      {"https:///s/abc", std::nullopt},
      {" https://share.example/", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(urlSafeToPaste(c.in), c.want);
  }
}

TEST(HttpRequestTest, RefusesAddressesThatCannotBeParsed) {
  struct Case {
    std::string url, error;  // empty error: builds
  };
  const Case cases[] = {
      {"https://h/p?q=%zz", ""},
      {"/relative", ""},
      {"", ""},
      {"https://h/a b", ""},
      {"https://h/p\n?sig=secret", "parse \"https://h/p\n\": invalid control character in URL"},
      {"https://h/%zz", "parse \"https://h/%zz\": invalid URL escape \"%zz\""},
      {"https://h/%4", "parse \"https://h/%4\": invalid URL escape \"%4\""},
      {"https://k3y.h/%zz", "parse \"https://[redacted].h/%zz\": invalid URL escape \"%zz\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    Result<HttpRequest> built = HttpRequest::make("GET", c.url, "k3y");
    if (c.error.empty()) {
      EXPECT_TRUE(built.ok());
    } else {
      ASSERT_FALSE(built.ok());
      EXPECT_EQ(built.error().message(), c.error);
    }
  }
}

}  // namespace
}  // namespace drovix
