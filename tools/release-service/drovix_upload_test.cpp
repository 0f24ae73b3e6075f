// drovix itself, headless, uploading through the release service: what a
// pipeline step does, with a real service at the other end.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "run_program.h"
#include "running_service.h"

namespace drovix::release_service::testing {
namespace {

namespace fs = std::filesystem;
using drovix::testing::ProgramResult;
using drovix::testing::runProgram;

class DrovixUploadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("drovix-upload-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    build_ = (dir_ / "app-release.apk").string();
    std::string bytes = std::string("PK\x03\x04", 4);
    for (int i = 0; i < 200000; ++i) bytes += static_cast<char>(i * 31 % 256);
    std::ofstream(build_, std::ios::binary) << bytes;
    bytes_ = bytes;
  }
  void TearDown() override { fs::remove_all(dir_); }

  ProgramResult upload(const std::string& key) {
    return runProgram(DROVIX_LOCAL_BIN, {build_}, {{"DROVIX_API_KEY", key}, {"PATH", "/usr/bin:/bin"}});
  }

  static RunningService::Setup onFixedPort() {
    RunningService::Setup setup;
    setup.port = DROVIX_LOCAL_PORT;
    return setup;
  }

  RunningService service_{onFixedPort()};
  fs::path dir_;
  std::string build_, bytes_;
};

TEST_F(DrovixUploadTest, AHeadlessUploadPrintsAShareUrlThatServesTheBuild) {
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

TEST_F(DrovixUploadTest, AKeyTheServiceDoesNotKnowStopsTheRunBeforeAnyUpload) {
  const ProgramResult r = upload("not-a-key-of-this-service");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("API key invalid: server rejected key (401): {\"error\":\"invalid or missing API key\"}"),
            std::string::npos)
      << r.err;
  EXPECT_TRUE(fs::is_empty(service_.storage()));
  for (const auto& line : service_.logLines(1)) EXPECT_EQ(line.find("releaseSignedUrl"), std::string::npos) << line;
}

}  // namespace
}  // namespace drovix::release_service::testing
