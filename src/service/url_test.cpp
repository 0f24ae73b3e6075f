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

TEST(HideSecretTest, ReplacesEveryOccurrence) {
  struct Case {
    std::string text, secret, want;
  };
  const Case cases[] = {
      {"Authorization: Bearer k3y\nk3yk3y", "k3y", "Authorization: Bearer [redacted]\n[redacted][redacted]"},
      {"no secret here", "k3y", "no secret here"},
      {"anything", "", "anything"},
      {"aaa", "a", "[redacted][redacted][redacted]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(hideSecret(c.text, c.secret), c.want);
  }
}

TEST(HideSecretTest, ReplacesTheSpellingsEncodersGiveIt) {
  const std::string key = "dx+Q7/k\xc3\xa4=<&>\xf0\x9f\x94\x91";  // "dx+Q7/kä=<&>🔑"
  struct Case {
    std::string what, text;
  };
  const Case cases[] = {
      {"as it is", "dx+Q7/k\xc3\xa4=<&>\xf0\x9f\x94\x91"},
      {"JSON, escaping the slash", "dx+Q7\\/k\xc3\xa4=<&>\xf0\x9f\x94\x91"},
      {"JSON, as ASCII", "dx+Q7\\/k\\u00e4=\\u003c\\u0026\\u003e\\ud83d\\udd11"},
      {"JSON, upper-case hex", "dx+Q7\\/k\\u00E4=\\u003C\\u0026\\u003E\\uD83D\\uDD11"},
      {"percent-encoded", "dx%2BQ7%2Fk%C3%A4%3D%3C%26%3E%F0%9F%94%91"},
      {"percent-encoded, lower-case hex", "dx%2bQ7%2fk%c3%a4%3d%3c%26%3e%f0%9f%94%91"},
      {"only some characters encoded", "dx%2BQ7/k%C3%A4=%3C&%3E\xf0\x9f\x94\x91"},
      {"HTML, decimal references", "&#100;&#120;&#43;&#81;&#55;&#47;&#107;&#228;&#61;&#60;&#38;&#62;&#128273;"},
      {"HTML, hexadecimal references in either case, zeros and no ';'",
       "&#x64;&#X78;&#x2B;&#x0051;&#x37&#x2f;&#x6B;&#xE4;&#x3D;&#x3c;&#x26;&#x3E;&#x1F511;"},
      {"HTML, named entities for what it escapes", "dx+Q7/k\xc3\xa4=&lt;&amp;&gt;\xf0\x9f\x94\x91"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(hideSecret("key=" + c.text + ";", key), "key=[redacted];");
  }
  EXPECT_EQ(hideSecret("dx+Q7/k\\u00e5", "dx+Q7/k\xc3\xa4"), "dx+Q7/k\\u00e5") << "another character";
  EXPECT_EQ(hideSecret("dx%2", "dx+"), "dx%2") << "an escape cut short";
  EXPECT_EQ(hideSecret("&#1000; &#x640; &#; &lt", "d<"), "&#1000; &#x640; &#; &lt") << "all digits count";
  EXPECT_EQ(hideSecret("&#x64", "d"), "[redacted]") << "a reference that ends the text";
  EXPECT_EQ(hideSecret("&#4294967396;", "d"), "&#4294967396;") << "no wrap past every code point";
  EXPECT_EQ(hideSecret("&quot;k&#39;", "\"k'"), "[redacted]");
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
