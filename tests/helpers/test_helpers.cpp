#include "test_helpers.h"

#include <stdlib.h>
#include <unistd.h>  // mkdtemp: macOS declares it here, not in stdlib.h

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace drovix::test_support {

std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

void writeFile(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string repeat(std::string_view text, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += text;
  return out;
}

ScratchDirectory::ScratchDirectory(const std::string& prefix) {
  std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "XXXXXX")).string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a directory like " + pattern);
  path_ = pattern;
}

ScratchDirectory::~ScratchDirectory() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

namespace {

/// A shell command's start that runs openssl: Homebrew's where it is
/// installed, since macOS puts LibreSSL first in PATH, which lacks -addext.
const std::string kOpenssl =
    "o=openssl; if command -v brew >/dev/null 2>&1 && "
    "[ -x \"$(brew --prefix openssl)/bin/openssl\" ]; then "
    "o=\"$(brew --prefix openssl)/bin/openssl\"; fi; \"$o\" ";

}  // namespace

TestCertificate::TestCertificate() {
  const std::string command = kOpenssl +
                              "req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=localhost "
                              "-addext subjectAltName=DNS:localhost,IP:127.0.0.1 -keyout '" +
                              keyFile() + "' -out '" + certFile() + "' >/dev/null 2>&1";
  if (std::system(command.c_str()) != 0) throw std::runtime_error("openssl could not make a test certificate");
}

std::string TestCertificate::nameInACertificateDirectory() const {
  const std::string command = kOpenssl + "x509 -hash -noout -in '" + certFile() + "'";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) throw std::runtime_error("openssl could not be run");
  char hash[64] = "";
  const bool read = std::fgets(hash, sizeof hash, pipe) != nullptr;
  if (::pclose(pipe) != 0 || !read) throw std::runtime_error("openssl could not hash the test certificate");
  return std::string(hash, std::strcspn(hash, "\n")) + ".0";
}

bool underEmulator() {
  const char* emulator = std::getenv("DROVIX_TEST_EMULATOR");
  return emulator != nullptr && *emulator != '\0';
}

}  // namespace drovix::test_support
