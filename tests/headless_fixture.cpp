#include "headless_fixture.h"

#include <regex>

namespace drovix::test_support {

namespace fs = std::filesystem;

std::map<std::string, std::string> testBuildEnvironment(const std::string& serviceUrl) {
  return {{kServiceUrlVariable, serviceUrl}, {"PATH", "/usr/bin:/bin"}};
}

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
  fs::create_directories(dir_.path() / "builds");
  fs::current_path(dir_.path());
  writeFile("builds/app.apk", kApk);
}

void HeadlessFixture::TearDown() { fs::current_path(fs::temp_directory_path()); }

ProgramResult HeadlessFixture::run(const std::string& serviceUrl, const std::vector<std::string>& args,
                                   std::map<std::string, std::string> env, const std::vector<int>& closed) {
  env.emplace("DROVIX_API_KEY", kKey);
  env.merge(testBuildEnvironment(serviceUrl));
  ProgramResult r = runProgram(DROVIX_TEST_BUILD_BIN, args, env, closed);
  const std::string& key = env["DROVIX_API_KEY"];
  if (!key.empty()) {
    EXPECT_EQ(r.out.find(key), std::string::npos) << "key on stdout: " << r.out;
    EXPECT_EQ(r.err.find(key), std::string::npos) << "key on stderr: " << r.err;
  }
  return r;
}

}  // namespace drovix::test_support
