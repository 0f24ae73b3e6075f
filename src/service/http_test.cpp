#include "service/http.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace drovix {
namespace {

const ExpectedAnswer kAnyAnswer{{200}, "failed", "refused"};

TEST(HttpClientTest, SpeaksOnlyHttpAndHttps) {
  const std::string target = ::testing::TempDir() + "drovix-http-test-file";
  std::filesystem::remove(target);
  HttpClient client(std::chrono::seconds(5));
  struct Case {
    std::string url, error;
  };
  const Case cases[] = {
      {"file://" + target, "failed: Put \"file://" + target + "\": unsupported protocol scheme \"file\""},
      {"ftp://127.0.0.1/x?sig=s", "failed: Put \"ftp://127.0.0.1/x\": unsupported protocol scheme \"ftp\""},
      {"gopher://127.0.0.1/x", "failed: Put \"gopher://127.0.0.1/x\": unsupported protocol scheme \"gopher\""},
      {"/apiKey/release", "failed: Put \"/apiKey/release\": unsupported protocol scheme \"\""},
      {"", "failed: Put \"\": unsupported protocol scheme \"\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    HttpRequest request = *HttpRequest::make("PUT", c.url);
    request.setBody("data");
    Result<HttpResponse> answer = client.perform(request, kAnyAnswer);
    ASSERT_FALSE(answer.ok());
    EXPECT_EQ(answer.error().message(), c.error);
  }
  EXPECT_FALSE(std::filesystem::exists(target));
}

TEST(HttpClientTest, RefusesHeaderValuesThatWouldSplitTheRequest) {
  HttpClient client(std::chrono::seconds(5), "key");
  HttpRequest request = *HttpRequest::make("GET", "http://127.0.0.1:9/x");
  request.setHeader("Authorization", "Bearer key\r\nX-Injected: 1");
  Result<HttpResponse> answer = client.perform(request, kAnyAnswer);
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error().message(),
            "failed: Get \"http://127.0.0.1:9/x\": invalid header field value for \"Authorization\"");
}

}  // namespace
}  // namespace drovix
