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
