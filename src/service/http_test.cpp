#include "service/http.h"

#include <gtest/gtest.h>

#include <filesystem>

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
  for (const auto& c : cases) EXPECT_EQ(redactUrl(c.in), c.want);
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
  };
  for (const auto& c : cases) {
    auto built = HttpRequest::make("GET", c.url);
    if (c.error.empty()) EXPECT_TRUE(std::holds_alternative<HttpRequest>(built)) << c.url;
    else EXPECT_EQ(std::get<Error>(built).message(), c.error);
  }
}

TEST(HttpClientTest, SpeaksOnlyHttpAndHttps) {
  const std::string target = ::testing::TempDir() + "drovix-http-test-file";
  std::filesystem::remove(target);
  HttpClient client(std::chrono::seconds(5));
  struct Case {
    std::string url, error;
  };
  const Case cases[] = {
      {"file://" + target, "Put \"file://" + target + "\": unsupported protocol scheme \"file\""},
      {"ftp://127.0.0.1/x?sig=s", "Put \"ftp://127.0.0.1/x\": unsupported protocol scheme \"ftp\""},
      {"gopher://127.0.0.1/x", "Put \"gopher://127.0.0.1/x\": unsupported protocol scheme \"gopher\""},
      {"/apiKey/release", "Put \"/apiKey/release\": unsupported protocol scheme \"\""},
      {"", "Put \"\": unsupported protocol scheme \"\""},
  };
  for (const auto& c : cases) {
    HttpRequest request = std::get<HttpRequest>(HttpRequest::make("PUT", c.url));
    request.setBody("data");
    auto answer = client.perform(request);
    ASSERT_TRUE(std::holds_alternative<Error>(answer)) << c.url;
    EXPECT_EQ(std::get<Error>(answer).message(), c.error);
  }
  EXPECT_FALSE(std::filesystem::exists(target));
}

TEST(HttpClientTest, RefusesHeaderValuesThatWouldSplitTheRequest) {
  HttpClient client(std::chrono::seconds(5));
  HttpRequest request = std::get<HttpRequest>(HttpRequest::make("GET", "http://127.0.0.1:9/x"));
  request.setHeader("Authorization", "Bearer key\r\nX-Injected: 1");
  auto answer = client.perform(request);
  ASSERT_TRUE(std::holds_alternative<Error>(answer));
  EXPECT_EQ(std::get<Error>(answer).message(), "Get \"http://127.0.0.1:9/x\": invalid header field value for \"Authorization\"");
}

}  // namespace
}  // namespace drovix
