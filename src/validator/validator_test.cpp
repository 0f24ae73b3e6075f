#include "validator/validator.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "test_helpers.h"

namespace drovix {
namespace {

namespace fs = std::filesystem;

// The length is given because it counts bytes, not characters up to a NUL: 4 for the header and 15
// for the text.
const std::string kZip("PK\x03\x04rest-of-archive", 19);
// An archive without entries starts with the end-of-central-directory record, not a local file
// header. Its 18 zero bytes need the explicit length, since a plain literal would end at the first
// of them.
const std::string kEmptyZip("PK\x05\x06\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0", 22);

class ValidateBuildFileTest : public ::testing::Test {
 protected:
  void SetUp() override { fs::current_path(dir_.path()); }
  // Out of the directory before it is removed.
  void TearDown() override { fs::current_path(fs::temp_directory_path()); }
  static void write(const std::string& name, const std::string& bytes) {
    // A bare name such as "app.apk" has an empty parent path, which create_directories may reject,
    // so "." takes its place.
    fs::create_directories(fs::path(name).parent_path().empty() ? "." : fs::path(name).parent_path());
    std::ofstream(name, std::ios::binary) << bytes;
  }
  static std::string message(const Result<CheckedFile>& s) { return s.ok() ? "<none>" : s.error().message(); }

  drovix::test_support::ScratchDirectory dir_{"drovix-validator-"};
};

TEST_F(ValidateBuildFileTest, JudgesExtensionAndSignature) {
  const std::string extension = "invalid file extension %s: must be .apk, .aab, or .ipa";
  auto extErr = [&](const std::string& ext) {
    std::string t = extension;
    return t.replace(t.find("%s"), 2, ext);
  };
  const std::string sigErr = "invalid file format: not a valid ZIP archive (missing magic number)";
  struct Case {
    std::string path;
    std::string content;  // empty: the file is not created
    std::string want;
  };
  // The extension in the message is the lower-cased one, so ".APKX" is reported as ".apkx". A
  // backslash does not separate path elements, and a lone final dot counts as an extension of its
  // own.
  const Case cases[] = {
      {"app.apk", kZip, "<none>"},
      {"APP.APK", kZip, "<none>"},
      {"App.Aab", kZip, "<none>"},
      {"build.IPA", kZip, "<none>"},
      {".apk", kZip, "<none>"},
      {"sub/dir.x/app.ipa", kZip, "<none>"},
      {"app.apk.zip", kZip, extErr(".zip")},
      {"app", kZip, extErr("")},
      {"dir.old/app", kZip, extErr("")},
      {"builds/", "", extErr("")},
      {"app.", kZip, extErr(".")},
      {"app.APKX", kZip, extErr(".apkx")},
      {"app\\x.Äpk", kZip, extErr(".äpk")},
      {"", "", extErr("")},
      {"missing.apk", "", "could not open file: open missing.apk: no such file or directory"},
      {"one.apk", "P", sigErr},
      {"three.apk", "PK\x03", sigErr},
      {"empty-zip.apk", kEmptyZip, sigErr},
      {"notes.ipa", "just some text\n", sigErr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("path: " + c.path);
    // Paths with empty content stay absent, which is how "missing.apk" gets as far as the open and
    // fails there.
    if (!c.content.empty()) write(c.path, c.content);
    EXPECT_EQ(message(validateBuildFile(c.path)), c.want);
  }
}

TEST_F(ValidateBuildFileTest, WrongExtensionIsReportedWithoutTouchingTheFile) {
  EXPECT_EQ(message(validateBuildFile("does/not/exist.zip")),
            "invalid file extension .zip: must be .apk, .aab, or .ipa");
}

TEST_F(ValidateBuildFileTest, EmptyFileFailsAtTheReadWithEndOfFile) {
  write("app.apk", "");
  EXPECT_EQ(message(validateBuildFile("app.apk")), "could not read file header: EOF");
}

TEST_F(ValidateBuildFileTest, DirectoryFailsAtTheReadNamingThePath) {
  fs::create_directory("app.apk");
  EXPECT_EQ(message(validateBuildFile("app.apk")), "could not read file header: read app.apk: is a directory");
}

// A blocking open for reading waits until a pipe has a writer, and none comes here, so this test
// ends only if the open does not wait.
TEST_F(ValidateBuildFileTest, FifoWithoutWriterDoesNotHang) {
  ASSERT_EQ(::mkfifo("pipe.apk", 0600), 0);
  EXPECT_EQ(message(validateBuildFile("pipe.apk")), "could not open file: open pipe.apk: not a regular file");
}

TEST_F(ValidateBuildFileTest, OnlyRegularFilesPassThroughLinksOrNot) {
  write("real.apk", kZip);
  ASSERT_EQ(::mkfifo("fed.apk", 0600), 0);
  // A writer that has put a whole ZIP archive into the pipe, as `cat app.apk |` would.
  const int writer = ::open("fed.apk", O_RDWR | O_NONBLOCK);
  // Opening for reading and writing lets this succeed on Linux while nobody reads the pipe; a
  // non-blocking open for writing alone would fail there.
  ASSERT_GE(writer, 0);
  ASSERT_EQ(::write(writer, kZip.data(), kZip.size()), static_cast<ssize_t>(kZip.size()));
  fs::create_symlink("/dev/null", "null.apk");
  fs::create_symlink("/dev/zero", "zero.ipa");
  fs::create_symlink(dir_.path() / "real.apk", "link.aab");
  struct Case {
    std::string path, want;
  };
  const Case cases[] = {
      {"fed.apk", "could not open file: open fed.apk: not a regular file"},
      {"null.apk", "could not open file: open null.apk: not a regular file"},
      {"zero.ipa", "could not open file: open zero.ipa: not a regular file"},
      {"link.aab", "<none>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(message(validateBuildFile(c.path)), c.want);
  }
  ::close(writer);
}

}  // namespace
}  // namespace drovix
