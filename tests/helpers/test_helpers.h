#pragma once

// Helpers that tests of every part share: files, scratch directories, the
// test certificate. Linked into every test executable.

#include <filesystem>
#include <string>
#include <string_view>

namespace drovix::test_support {

/// The whole content of the file at `path`, byte for byte; empty when it
/// cannot be read.
std::string readFile(const std::filesystem::path& path);

/// Makes the file at `path` hold exactly `bytes`.
void writeFile(const std::filesystem::path& path, std::string_view bytes);

/// `text` written `count` times in a row.
std::string repeat(std::string_view text, int count);

/// A new directory under the system's temporary directory whose name ends in
/// random characters, so that no two tests share one, whichever suite or
/// clone they run in, and nothing a crashed run left behind is found in it.
/// Removed with all it holds when destroyed.
class ScratchDirectory {
 public:
  /// `prefix` starts the name, to tell whose directory it is.
  explicit ScratchDirectory(const std::string& prefix);
  ~ScratchDirectory();
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

/// A certificate for localhost and 127.0.0.1, signed by its own key, made by
/// openssl in a scratch directory of its own.
class TestCertificate {
 public:
  /// Throws std::runtime_error when openssl fails.
  TestCertificate();

  std::string certFile() const { return (dir_.path() / "cert.pem").string(); }
  std::string keyFile() const { return (dir_.path() / "key.pem").string(); }
  /// The name OpenSSL looks the certificate up by in a certificate
  /// directory ("<subject hash>.0"), as OpenSSL and LibreSSL both hash it.
  std::string nameInACertificateDirectory() const;

 private:
  ScratchDirectory dir_{"drovix-test-certificate-"};
};

/// Whether the suite runs under a user-mode emulator: scripts/cross-linux-arm64
/// runs it under qemu-user and names it in DROVIX_TEST_EMULATOR. A test that
/// fails there only because of the emulator skips itself and says why.
bool underEmulator();

}  // namespace drovix::test_support
