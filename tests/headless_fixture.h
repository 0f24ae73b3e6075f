#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "closed_port.h"
#include "fake_service.h"
#include "run_program.h"
#include "test_helpers.h"

namespace drovix::test_support {

inline const std::string kKey = "dx_test_key_Zq81";
/// A small build file: a ZIP local file header, then filler.
inline const std::string kApk = std::string("PK\x03\x04", 4) + std::string(5000, 'z') + "end";
inline const std::string kBase = FakeReleaseService::kBasePath;

/// Read by test builds of drovix at start (the shipped program reads none):
/// the service address, and shorter time-outs in whole seconds for the key
/// check and for each request of an upload than the shipped 5 and 600.
inline const std::string kServiceUrlVariable = "DROVIX_TEST_SERVICE_URL";
inline const std::string kKeyCheckTimeoutVariable = "DROVIX_TEST_KEY_CHECK_TIMEOUT_SECONDS";
inline const std::string kUploadTimeoutVariable = "DROVIX_TEST_UPLOAD_TIMEOUT_SECONDS";

/// What a test build needs to run against the service at `serviceUrl`.
std::map<std::string, std::string> testBuildEnvironment(const std::string& serviceUrl);

/// Splits standard error into log messages, checking that each line is one
/// whole entry: stamped, and ended by a line feed.
std::vector<std::string> logMessages(const std::string& err);

/// A scratch directory of its own, made the current one, holding
/// builds/app.apk; and a way to run the test build of drovix in it.
class HeadlessFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  /// Runs the test build of drovix against the service at `serviceUrl`, with
  /// the key set (unless `env` sets its own) and the standard descriptors in
  /// `closed` closed; nothing the program writes may hold the key.
  ProgramResult run(const std::string& serviceUrl, const std::vector<std::string>& args,
                    std::map<std::string, std::string> env = {}, const std::vector<int>& closed = {});

  ScratchDirectory dir_{"drovix-headless-"};
  /// Where no service answers, for runs that must not reach one.
  ClosedPort nowhere_;
};

}  // namespace drovix::test_support
