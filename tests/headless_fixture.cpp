#include "headless_fixture.h"

#include <unistd.h>

#include <fstream>
#include <regex>

namespace drovix::testing {

namespace fs = std::filesystem;

/// Splits standard error into log messages, checking that each line is one
/// whole entry: stamped, and ended by a line feed.
std::vector<std::string> logMessages(const std::string& err) {
  static const std::regex stamp(R"(^\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} )");
  std::vector<std::string> messages;
  size_t pos = 0;
  while (pos < err.size()) {
    size_t end = err.find('\n', pos);
    EXPECT_NE(end, std::string::npos) << "unfinished last line: " << err.substr(pos);
    if (end == std::string::npos) end = err.size();
    const std::string line = err.substr(pos, end - pos);
    std::smatch m;
    const bool stamped = std::regex_search(line, m, stamp);
    EXPECT_TRUE(stamped) << "a line without a stamp: " << line;
    messages.push_back(stamped ? line.substr(m.length()) : line);
    pos = end + 1;
  }
  return messages;
}

void HeadlessFixture::SetUp() {
  dir_ = fs::temp_directory_path() / ("drovix_headless_" + std::to_string(::getpid()));
  fs::create_directories(dir_ / "builds");
  fs::current_path(dir_);
  write("builds/app.apk", kApk);
}

void HeadlessFixture::TearDown() {
  fs::current_path(fs::temp_directory_path());
  fs::remove_all(dir_);
}

void HeadlessFixture::write(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

ProgramResult HeadlessFixture::run(const std::vector<std::string>& args, std::map<std::string, std::string> env,
                                   const std::string& binary) {
  env.emplace("DROVIX_API_KEY", kKey);
  env.emplace("PATH", "/usr/bin:/bin");
  ProgramResult r = runProgram(binary, args, env);
  const std::string& key = env["DROVIX_API_KEY"];
  if (!key.empty()) {
    EXPECT_EQ(r.out.find(key), std::string::npos) << "key on stdout: " << r.out;
    EXPECT_EQ(r.err.find(key), std::string::npos) << "key on stderr: " << r.err;
  }
  return r;
}

}  // namespace drovix::testing
