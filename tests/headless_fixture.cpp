#include "headless_fixture.h"

#include <unistd.h>

#include <fstream>
#include <regex>

namespace drovix::testing {

namespace fs = std::filesystem;

/// Splits standard error into log messages, checking each line's stamp. A
/// message with line breaks continues on lines without a stamp.
std::vector<std::string> logMessages(const std::string& err) {
  static const std::regex stamp(R"(^\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} )");
  std::vector<std::string> messages;
  size_t pos = 0;
  while (pos < err.size()) {
    size_t end = err.find('\n', pos);
    end = end == std::string::npos ? err.size() : end + 1;
    const std::string line = err.substr(pos, end - pos);
    std::smatch m;
    if (std::regex_search(line, m, stamp)) {
      messages.push_back(line.substr(m.length()));
    } else {
      EXPECT_FALSE(messages.empty()) << "unstamped first line: " << line;
      if (!messages.empty()) messages.back() += line;
    }
    pos = end;
  }
  for (auto& m : messages) {
    if (!m.empty() && m.back() == '\n') m.pop_back();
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
