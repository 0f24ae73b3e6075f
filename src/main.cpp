#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "base/file_error.h"
#include "base/harmless.h"
#include "base/logger.h"
#include "config/config.h"
#include "screen/upload_screen.h"
#include "service/easy_handles.h"
#include "service/key_check.h"
#include "service/upload.h"
#include "service/url.h"
#include "support/unique_fd.h"
#include "support/write_all.h"
#include "tui/runtime/program.h"
#include "tui/style/color_depth.h"
#include "validator/validator.h"

namespace drovix {
namespace {

constexpr std::string_view kHelpText =
    "\n"
    "drovix is a tool for uploading your app builds to the server.\n"
    "\n"
    "Usage:\n"
    "\n"
    "    drovix <file-path>\n"
    "\n"
    "Examples:\n"
    "\n"
    "    export DROVIX_API_KEY=ab_demo_987650\n"
    "    drovix ./builds/app.apk\n"
    "\n"
    "Description:\n"
    "\n"
    "    drovix uploads your application to the server using\n"
    "    the DROVIX_API_KEY environment variable and file path.\n"
    "\n"
    "Commands:\n"
    "\n"
    "    help        show detailed help information\n"
    "\n"
    "Use \"drovix help <command>\" for more information about a command.\n";

/// Writes `text` to standard output as it stands; write errors are ignored.
void writeOut(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

void showHelp() { writeOut(kHelpText); }

/// Opens /dev/null on each closed standard descriptor, so that no file or
/// socket opened later takes its number: the log, written to descriptor 2,
/// would land in whatever did, such as the key check's connection. False
/// when that cannot be done: the run cannot be made safe, and there is
/// nowhere to say so.
bool fillClosedStandardDescriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    // The lowest free number is taken, and the ones below `fd` are open by now.
    if (::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY) != fd) return false;
  }
  return true;
}

/// Opens GITHUB_OUTPUT's file to append to, or says why not. Without
/// blocking: a FIFO that nobody reads fails at once instead of holding the
/// run. A regular file, a character device (/dev/stdout, /dev/null) or a FIFO
/// with a reader is taken; anything else is not an output file.
Result<support::UniqueFd> openOutputFile(const std::string& path) {
  support::UniqueFd file(::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0666));
  if (!file) return fileError("write", path, errno);
  struct stat info {};
  if (::fstat(file.get(), &info) != 0) return fileError("write", path, errno);
  if (!S_ISREG(info.st_mode) && !S_ISCHR(info.st_mode) && !S_ISFIFO(info.st_mode)) {
    return fileError("write", path, "not a regular file");
  }
  // From here a full pipe waits for its reader, as any write to it would.
  ::fcntl(file.get(), F_SETFL, ::fcntl(file.get(), F_GETFL) & ~O_NONBLOCK);
  return file;
}

/// Whether the regular file `fd` has bytes and does not end with a line feed.
/// The descriptor only writes; the file is read through one of its own,
/// checked to be the same file.
bool endsInsideALine(int fd, const std::string& path) {
  struct stat written {};
  if (::fstat(fd, &written) != 0 || !S_ISREG(written.st_mode) || written.st_size == 0) return false;
  const support::UniqueFd reader(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (!reader) return false;
  struct stat read {};
  char last = '\n';
  return ::fstat(reader.get(), &read) == 0 && read.st_dev == written.st_dev && read.st_ino == written.st_ino &&
         ::pread(reader.get(), &last, 1, written.st_size - 1) == 1 && last != '\n';
}

/// In a GitHub Actions step (GITHUB_OUTPUT names the step's output file),
/// hands the share URL to later steps as the output "share_url". The URL
/// comes from the network, and later steps paste it into scripts: only an
/// http or https address is handed on, percent-encoded where a shell or
/// YAML would read it, so that it stays on its one line, cannot set another
/// output, is no runner's command when a later step prints it, and runs as
/// no code. It starts a line of its own, so that an earlier output left
/// without its line feed keeps its value. A URL not handed on or a file that
/// cannot be written is said in the log; the upload itself has succeeded.
void publishShareUrl(const std::string& shareUrl) {
  const char* outputFile = std::getenv("GITHUB_OUTPUT");
  if (outputFile == nullptr || *outputFile == '\0') return;
  // No URL at all is handed on as such: a later step can tell that none was given.
  const std::optional<std::string> pasteable = shareUrl.empty() ? "" : urlSafeToPaste(shareUrl);
  if (!pasteable) {
    logLine("The share URL is not written to GITHUB_OUTPUT: it is not an absolute http or https URL");
    return;
  }
  Result<support::UniqueFd> opened = openOutputFile(outputFile);
  if (!opened.ok()) {
    logLine("Could not write the share URL to GITHUB_OUTPUT: " + opened.error().message());
    return;
  }
  support::UniqueFd& file = *opened;
  const std::string line =
      std::string(endsInsideALine(file.get(), outputFile) ? "\n" : "") + "share_url=" + *pasteable + "\n";
  bool written = support::writeAll(file.get(), line);
  int cause = errno;
  if (!file.close() && written) {
    written = false;
    cause = errno;
  }
  if (!written) {
    logLine("Could not write the share URL to GITHUB_OUTPUT: " + fileError("write", outputFile, cause).message());
  }
}

/// The whole job without a screen: each step a log line, the first failure
/// ends the process with status 1; the exit status otherwise.
int runHeadless(const std::string& key, const std::string& path) {
  if (path.empty()) logFatal("Headless mode requires file path argument");
  logLine("Running in headless mode...");

  logLine("Validating file...");
  Result<CheckedFile> checked = validateBuildFile(path);
  if (!checked.ok()) logFatal("Validation failed: " + checked.error().message());

  logLine("Validating API key...");
  if (Status checked = checkApiKey(key); !checked.ok()) logFatal("API key invalid: " + checked.error().message());

  logLine("Uploading " + path + "...");
  Result<std::string> shareUrl = uploadBuild(key, path, *checked, nullptr);
  if (!shareUrl.ok()) logFatal("Upload failed: " + shareUrl.error().message());

  if (!shareUrl->empty()) logLine("Shareable URL: " + *shareUrl);
  publishShareUrl(*shareUrl);
  logLine("🎉 Upload complete!");
  return 0;
}

/// The screen: runs until the user quits or the upload completes, then
/// prints the closing lines; the exit status follows the final state. The
/// run has stopped and waited for its tasks (an upload) when it returns.
int runInteractive(const std::string& key, const std::string& path) {
  UploadScreen screen = makeUploadScreen(key, path, {tui::stylesColorDepth(), tui::detectTerminalColorDepth()});
  if (const tui::Result<void> ran = tui::run(screen); !ran.ok()) {
    writeOut("❌ Error running program: " + ran.error().message() + "\n");
    return 1;
  }
  if (!screen.uploadComplete()) return 1;
  if (!screen.shareUrl.empty()) {
    writeOut("\n🎉 Upload Complete!\nShareable URL: " + harmless(screen.shareUrl) + "\n\n");
  }
  return 0;
}

}  // namespace
}  // namespace drovix

int main(int argc, char** argv) {
  using namespace drovix;
  if (!fillClosedStandardDescriptors()) return 1;
  // A closed output pipe must not kill the process: write errors are ignored.
  ::signal(SIGPIPE, SIG_IGN);
  setConfig(loadConfig());

  const bool terminal = tui::stdoutIsTerminal();
  if (argc == 1 && !terminal) {
    logFatal("Headless mode requires a file path argument, and the DROVIX_API_KEY environment variable");
  }

  const char* keyVariable = std::getenv("DROVIX_API_KEY");
  const std::string key = keyVariable ? keyVariable : "";

  std::string path;
  if (argc >= 2) {
    path = argv[1];
    if (path == "help") {
      showHelp();
      return 0;
    }
  }

  if (key.empty()) {
    writeOut("Please add the DROVIX_API_KEY as an environment variable and try again.\n");
    return 1;
  }

  // libcurl and what its clients share, freed before main returns.
  const EasyHandlePool easyHandles;
  return terminal ? runInteractive(key, path) : runHeadless(key, path);
}
