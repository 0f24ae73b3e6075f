#include "options.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace drovix::release_service {
namespace {

Options parsed(const std::vector<std::string>& args) {
  Result<Options> result = parseOptions(args);
  if (!result.ok()) ADD_FAILURE() << result.error().message();
  return result.ok() ? *result : Options{};
}

TEST(OptionsTest, EveryOptionIsRead) {
  const Options o =
      parsed({"--host",         "0.0.0.0", "--port",     "0",     "--base-path",    "/v2/",
              "--storage",      "/srv/b",  "--key",      "k1",    "--key",          "k2",
              "--url-ttl",      "60",      "--max-size", "1000",  "--public-url",   "https://builds.example.test/",
              "--cert",         "c.pem",   "--key-pem",  "k.pem", "--head-timeout", "4",
              "--body-timeout", "120"});
  EXPECT_EQ(o.host, "0.0.0.0");
  EXPECT_EQ(o.port, 0);
  EXPECT_EQ(o.basePath, "/v2");
  EXPECT_EQ(o.storageDir, "/srv/b");
  EXPECT_EQ(o.apiKeys, (std::vector<std::string>{"k1", "k2"}));
  EXPECT_EQ(o.urlTtlSeconds, 60);
  EXPECT_EQ(o.maxFileSize, 1000u);
  EXPECT_EQ(o.publicUrl, "https://builds.example.test");
  EXPECT_EQ(o.certFile, "c.pem");
  EXPECT_EQ(o.keyPemFile, "k.pem");
  EXPECT_EQ(o.deadlines.head, std::chrono::seconds(4));
  EXPECT_EQ(o.deadlines.bodyStep, std::chrono::seconds(120));
}

TEST(OptionsTest, DefaultsServeTheStandardBasePathOnLoopback) {
  const Options o = parsed({"--key", "k"});
  EXPECT_EQ(o.host, "127.0.0.1");
  EXPECT_EQ(o.basePath, "/api/v1/dx");
  EXPECT_EQ(o.urlTtlSeconds, 900);
  EXPECT_TRUE(o.certFile.empty());
  EXPECT_EQ(o.deadlines.head, std::chrono::seconds(10));
  EXPECT_EQ(o.deadlines.bodyStep, std::chrono::seconds(30));
}

TEST(OptionsTest, AKeyFileGivesOneKeyALineWithoutBlanksOrComments) {
  const auto path = std::filesystem::temp_directory_path() / ("release-keys-" + std::to_string(::getpid()));
  std::ofstream(path) << "# keys for the demo\n\nkey-one\r\n  key-two  \n#key-three\n";
  EXPECT_EQ(parsed({"--key-file", path.string(), "--key", "key-four"}).apiKeys,
            (std::vector<std::string>{"key-one", "key-two", "key-four"}));
  std::filesystem::remove(path);
}

TEST(OptionsTest, BadCommandLinesAreRefusedWithAReason) {
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{}, "no API key: give --key or --key-file"},
      {{"--port", "80"}, "no API key: give --key or --key-file"},
      {{"--key", ""}, "--key must not be empty"},
      {{"--key-file", "/nonexistent/keys"}, "cannot read key file /nonexistent/keys"},
      {{"--key", "k", "--port", "65536"}, "--port must be a number from 0 to 65535"},
      {{"--key", "k", "--port", "-1"}, "--port must be a number from 0 to 65535"},
      {{"--key", "k", "--port", "80x"}, "--port must be a number from 0 to 65535"},
      {{"--key", "k", "--base-path", "api"}, "--base-path must start with /"},
      {{"--key", "k", "--base-path", "/api?x=1"}, "--base-path must not hold ? or #"},
      {{"--key", "k", "--url-ttl", "999999999"}, "--url-ttl must be seconds, at most a week"},
      {{"--key", "k", "--max-size", "0"}, "--max-size must be a positive number"},
      {{"--key", "k", "--head-timeout", "0"}, "--head-timeout must be seconds, from 1 to 3600"},
      {{"--key", "k", "--body-timeout", "3601"}, "--body-timeout must be seconds, from 1 to 3600"},
      {{"--key", "k", "--body-timeout", "1.5"}, "--body-timeout must be seconds, from 1 to 3600"},
      {{"--key", "k", "--public-url", "ftp://x"}, "--public-url must start with http:// or https://"},
      {{"--key", "k", "--cert", "c.pem"}, "--cert and --key-pem go together"},
      {{"--key", "k", "--verbose", "1"}, "unknown option --verbose"},
      {{"--key", "k", "--port"}, "option --port needs a value"},
      {{"--key", "k", "--bogus"}, "unknown option --bogus"},
      {{"--key", "k", "stray"}, "unknown argument stray"},
  };
  for (const auto& [args, message] : cases) {
    SCOPED_TRACE(::testing::PrintToString(args));
    const Result<Options> result = parseOptions(args);
    ASSERT_FALSE(result.ok()) << message;
    EXPECT_EQ(result.error().message(), message);
  }
}

}  // namespace
}  // namespace drovix::release_service
