#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "fake_service.h"
#include "run_program.h"

namespace drovix::testing {

inline const std::string kKey = "dx_test_key_Zq81";
/// A small build file: a ZIP local file header, then filler.
inline const std::string kApk = std::string("PK\x03\x04", 4) + std::string(5000, 'z') + "end";
inline const std::string kBase = FakeReleaseService::kBasePath;

/// Splits standard error into log messages, checking that each line is one
/// whole entry: stamped, and ended by a line feed.
std::vector<std::string> logMessages(const std::string& err);

/// A scratch directory, made the current one, holding builds/app.apk; and a
/// way to run test builds of drovix in it.
class HeadlessFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  static void write(const std::string& path, const std::string& bytes);

  /// Runs a test build of drovix with the key set (unless `env` sets its
  /// own); nothing the program writes may hold the key.
  ProgramResult run(const std::vector<std::string>& args, std::map<std::string, std::string> env = {},
                    const std::string& binary = DROVIX_FAKE_HTTP_BIN);

  std::filesystem::path dir_;
};

}  // namespace drovix::testing
