// drovix itself, headless, uploading through the local release service: what
// a pipeline step does, with a real service at the other end.

#include <gtest/gtest.h>

#include <filesystem>

#include "headless_fixture.h"
#include "running_service.h"

namespace drovix::test_support {
namespace {

namespace fs = std::filesystem;
using release_service::service_testing::RunningService;

class LocalServiceTest : public HeadlessFixture {
 protected:
  void SetUp() override {
    HeadlessFixture::SetUp();
    bytes_ = std::string("PK\x03\x04", 4);
    for (int i = 0; i < 200000; ++i) bytes_ += static_cast<char>(i * 31 % 256);
    writeFile("app-release.apk", bytes_);
  }

  ProgramResult upload(const std::string& key) {
    return run(service_.origin() + kBase, {"app-release.apk"}, {{"DROVIX_API_KEY", key}});
  }

  RunningService service_;
  std::string bytes_;
};

TEST_F(LocalServiceTest, AHeadlessUploadPrintsAShareUrlThatServesTheBuild) {
  const ProgramResult r = upload(RunningService::kKey);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  const std::string marker = "Shareable URL: " + service_.origin() + "/";
  const auto at = r.err.find(marker);
  ASSERT_NE(at, std::string::npos) << r.err;
  const std::string shareUrl = r.err.substr(at + 15, r.err.find('\n', at) - at - 15);

  httplib::Client cli("127.0.0.1", service_.port());
  const auto download = cli.Get(shareUrl.substr(service_.origin().size()));
  ASSERT_TRUE(download);
  EXPECT_EQ(download->status, 200);
  EXPECT_TRUE(download->body == bytes_) << "the download differs from the build";
  EXPECT_NE(download->get_header_value("Content-Disposition").find("filename=\"app-release.apk\""), std::string::npos);
}

TEST_F(LocalServiceTest, AKeyTheServiceDoesNotKnowStopsTheRunBeforeAnyUpload) {
  const ProgramResult r = upload("not-a-key-of-this-service");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("API key invalid: server rejected key (401): {\"error\":\"invalid or missing API key\"}"),
            std::string::npos)
      << r.err;
  EXPECT_TRUE(fs::is_empty(service_.storage()));
  for (const auto& line : service_.logLines(1)) EXPECT_EQ(line.find("releaseSignedUrl"), std::string::npos) << line;
}

}  // namespace
}  // namespace drovix::test_support
