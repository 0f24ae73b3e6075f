// The headless run of the real binary, end to end against a fake release service.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "headless_fixture.h"
#include "raw_peer.h"

namespace drovix::test_support {
namespace {

namespace fs = std::filesystem;

const std::string kHelp =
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

const std::string kMissingKey = "Please add the DROVIX_API_KEY as an environment variable and try again.\n";

using HeadlessTest = HeadlessFixture;

TEST_F(HeadlessTest, HelpPrintsTheTextWithOrWithoutKey) {
  const std::vector<std::vector<std::string>> argLists = {{"help"}, {"help", "upload"}, {"help", "--anything", "x"}};
  for (const auto& args : argLists) {
    for (const std::string& key : {std::string(), kKey}) {
      SCOPED_TRACE(::testing::PrintToString(args) + (key.empty() ? " without key" : " with key"));
      ProgramResult r = runProgram(DROVIX_BIN, args, {{"DROVIX_API_KEY", key}});
      EXPECT_EQ(r.status, 0);
      EXPECT_EQ(r.out, kHelp);
      EXPECT_EQ(r.err, "");
    }
  }
}

TEST_F(HeadlessTest, RefusesToStartWithoutPathOrKey) {
  struct Case {
    std::vector<std::string> args;
    std::string key;
    std::string out;
    std::vector<std::string> log;
  };
  const std::string noPath = "Headless mode requires a file path argument, and the DROVIX_API_KEY environment variable";
  const Case cases[] = {
      {{}, kKey, "", {noPath}},
      {{}, "", "", {noPath}},
      {{"builds/app.apk"}, "", kMissingKey, {}},
      {{"--help"}, "", kMissingKey, {}},
      {{"HELP"}, "", kMissingKey, {}},
      {{""}, kKey, "", {"Headless mode requires file path argument"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args) + (c.key.empty() ? " without key" : " with key"));
    ProgramResult r = run(nowhere_.url(kBase), c.args, {{"DROVIX_API_KEY", c.key}});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(logMessages(r.err), c.log);
  }
}

TEST_F(HeadlessTest, RejectedBuildFilesNeverReachTheService) {
  FakeReleaseService service;
  writeFile("app.apk.zip", kApk);
  writeFile("empty.apk", "");
  writeFile("text.ipa", "not a zip\n");
  fs::create_directory("dir.apk");
  // A pipe holding a whole build, as `cat app.apk | drovix x.apk` gives where x.apk links to /dev/stdin.
  ASSERT_EQ(::mkfifo("fed.apk", 0600), 0);
  const int writer = ::open("fed.apk", O_RDWR | O_NONBLOCK);
  ASSERT_GE(writer, 0);
  ASSERT_EQ(::write(writer, kApk.data(), kApk.size()), static_cast<ssize_t>(kApk.size()));
  fs::create_symlink("/dev/null", "null.apk");
  struct Case {
    std::string path, error;
  };
  const Case cases[] = {
      {"--help", "invalid file extension : must be .apk, .aab, or .ipa"},
      {"app.apk.zip", "invalid file extension .zip: must be .apk, .aab, or .ipa"},
      {"missing.apk", "could not open file: open missing.apk: no such file or directory"},
      {"empty.apk", "could not read file header: EOF"},
      {"text.ipa", "invalid file format: not a valid ZIP archive (missing magic number)"},
      {"dir.apk", "could not read file header: read dir.apk: is a directory"},
      {"fed.apk", "could not open file: open fed.apk: not a regular file"},
      {"null.apk", "could not open file: open null.apk: not a regular file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    ProgramResult r = run(service.baseUrl(), {c.path});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(logMessages(r.err), (std::vector<std::string>{"Running in headless mode...", "Validating file...",
                                                            "Validation failed: " + c.error}));
  }
  ::close(writer);
  EXPECT_TRUE(service.requests().empty());
}

TEST_F(HeadlessTest, CompleteUploadLogsSixLinesAndSendsTheExactRequests) {
  FakeReleaseService service;
  ProgramResult r = run(service.baseUrl(), {"./builds/app.apk", "ignored-second-argument"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(
      logMessages(r.err),
      (std::vector<std::string>{"Running in headless mode...", "Validating file...", "Validating API key...",
                                "Uploading ./builds/app.apk...",
                                std::string("Shareable URL: ") + FakeReleaseService::kShareUrl, "🎉 Upload complete!"}));

  const auto requests = service.requests();
  ASSERT_EQ(requests.size(), 4u);
  const auto& check = requests[0];
  EXPECT_EQ(check.method + " " + check.target, "GET " + kBase + "/apiKey/healthCheck");
  EXPECT_EQ(check.header("Authorization"), "Bearer " + kKey);
  EXPECT_EQ(check.header("Content-Type"), "<absent>");
  EXPECT_EQ(check.body, "");

  const auto& sign = requests[1];
  EXPECT_EQ(sign.method + " " + sign.target, "POST " + kBase + "/apiKey/releaseSignedUrl");
  EXPECT_EQ(sign.header("Authorization"), "Bearer " + kKey);
  EXPECT_EQ(sign.header("Content-Type"), "application/json");
  EXPECT_EQ(sign.body, R"({"fileName":"app.apk","fileSize":)" + std::to_string(kApk.size()) + "}");
  EXPECT_EQ(sign.header("Content-Length"), std::to_string(sign.body.size()));

  const auto& put = requests[2];
  EXPECT_EQ(put.method + " " + put.target,
            std::string("PUT ") + FakeReleaseService::kUploadPath + FakeReleaseService::kUploadQuery);
  EXPECT_EQ(put.header("Authorization"), "<absent>");
  EXPECT_EQ(put.header("Content-Type"), "application/octet-stream");
  EXPECT_EQ(put.header("Content-Length"), std::to_string(kApk.size()));
  EXPECT_EQ(put.header("Expect"), "<absent>");
  EXPECT_TRUE(put.body == kApk) << "uploaded bytes differ from the file";

  const auto& release = requests[3];
  EXPECT_EQ(release.method + " " + release.target, "POST " + kBase + "/apiKey/release");
  EXPECT_EQ(release.header("Authorization"), "Bearer " + kKey);
  EXPECT_EQ(release.header("Content-Type"), "application/json");
  EXPECT_EQ(release.body, R"({"apkUrlUUID":"build-1"})");
}

TEST_F(HeadlessTest, ClosedStandardDescriptorsKeepTheLogOutOfTheRequests) {
  // The first file or socket opened takes the lowest closed descriptor; the
  // log, written to descriptor 2, must not end up in a connection.
  const std::vector<std::vector<int>> closedSets = {{0, 1, 2}, {2}};
  const std::vector<std::string> routes = {
      "GET " + kBase + "/apiKey/healthCheck", "POST " + kBase + "/apiKey/releaseSignedUrl",
      std::string("PUT ") + FakeReleaseService::kUploadPath, "POST " + kBase + "/apiKey/release"};
  for (const auto& closed : closedSets) {
    std::string names;
    for (int fd : closed) names += std::to_string(fd) + " ";
    SCOPED_TRACE("closed: " + names);
    FakeReleaseService service;
    ProgramResult r = run(service.baseUrl(), {"builds/app.apk"}, {}, closed);
    EXPECT_EQ(r.status, 0);
    const auto requests = service.requests();
    std::vector<std::string> seen;
    for (const auto& request : requests) {
      seen.push_back(request.method + " " + request.path);
      EXPECT_EQ(request.body.find("Validating"), std::string::npos) << request.body;
    }
    EXPECT_EQ(seen, routes);
    if (requests.size() == 4) {
      EXPECT_EQ(requests[0].body, "");
      EXPECT_TRUE(requests[2].body == kApk) << "uploaded bytes differ from the file";
    }
  }
}

TEST_F(HeadlessTest, ACompleteUploadHandsItsShareUrlToLaterCiSteps) {
  struct Case {
    std::string name;
    std::string releaseAnswer;  ///< empty: the service's usual one
    int status;
    std::string appended;  ///< to the output file after "earlier=1\n"
    std::string said;      ///< the log line before the last; empty: the usual "Shareable URL: ..."
  };
  const std::string notWritten =
      "The share URL is not written to GITHUB_OUTPUT: it is not an absolute http or https URL";
  const Case cases[] = {
      {"a share URL", "", 0, std::string("share_url=") + FakeReleaseService::kShareUrl + "\n", ""},
      {"no share URL", R"({"data":{}})", 0, "share_url=\n", "Uploading builds/app.apk..."},
      {"a share URL that would set another output", R"({"url":"https://s/1\nother=forged"})", 0,
       "share_url=https://s/1%0Aother=forged\n", ""},
      {"a share URL that a later step's echo would make a command", R"({"url":"https://s/1##[set-output name=x;]y"})",
       0, "share_url=https://s/1#%23[set-output%20name=x;]y\n", ""},
      {"a share URL that another runner would read as its command",
       R"({"url":"https://s/1##teamcity[setParameter name='x' value='y']"})", 0,
       "share_url=https://s/1#%23teamcity[setParameter%20name=%27x%27%20value=%27y%27]\n", ""},
      {"a share URL that a later step's script would run",
       R"json({"url":"https://share.example/s/abc\"; touch /tmp/x; echo \"$(touch /tmp/y)"})json", 0,
       "share_url=https://share.example/s/abc%22;%20touch%20/tmp/x;%20echo%20%22%24(touch%20/tmp/y)\n", ""},
      {"a share URL that is no web address", R"json({"url":"$(touch /tmp/x)"})json", 0, "", notWritten},
      {"a failed upload", "not json", 1, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeReleaseService service;
    if (!c.releaseAnswer.empty()) service.answer("POST", kBase + "/apiKey/release", 200, c.releaseAnswer);
    const std::string outputFile = (dir_.path() / "github-output").string();
    writeFile(outputFile, "earlier=1\n");
    ProgramResult r = run(service.baseUrl(), {"builds/app.apk"}, {{"GITHUB_OUTPUT", outputFile}});
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_EQ(readFile(outputFile), "earlier=1\n" + c.appended);
    const auto log = logMessages(r.err);
    if (c.status == 0) {
      ASSERT_GE(log.size(), 2u) << r.err;
      EXPECT_TRUE(c.said.empty() ? log[log.size() - 2].starts_with("Shareable URL: ") : log[log.size() - 2] == c.said)
          << r.err;
    }
  }

  FakeReleaseService service;
  const std::string lastOutput = (dir_.path() / "no-line-feed").string();
  writeFile(lastOutput, "foo=bar");
  ProgramResult appended = run(service.baseUrl(), {"builds/app.apk"}, {{"GITHUB_OUTPUT", lastOutput}});
  EXPECT_EQ(appended.status, 0) << appended.err;
  EXPECT_EQ(readFile(lastOutput), std::string("foo=bar\nshare_url=") + FakeReleaseService::kShareUrl + "\n")
      << "an earlier output left without its line feed keeps its value";

  ProgramResult device = run(service.baseUrl(), {"builds/app.apk"}, {{"GITHUB_OUTPUT", "/dev/null"}});
  EXPECT_EQ(logMessages(device.err).size(), 6u) << "a character device is an output file: " << device.err;

  const std::string fifo = (dir_.path() / "fifo").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  struct Unwritable {
    std::string what, path, cause;
  };
  const Unwritable unwritables[] = {
      {"a missing directory", "/nonexistent/output", "write /nonexistent/output: no such file or directory"},
      {"a directory", dir_.path().string(), "write " + dir_.path().string() + ": is a directory"},
      // Opened without blocking: the run does not wait for a reader that never comes.
      {"a FIFO nobody reads", fifo, "write " + fifo + ": no such device or address"},
  };
  for (const auto& u : unwritables) {
    SCOPED_TRACE(u.what);
    ProgramResult unwritable = run(service.baseUrl(), {"builds/app.apk"}, {{"GITHUB_OUTPUT", u.path}});
    EXPECT_EQ(unwritable.status, 0) << "the upload itself succeeded";
    const auto log = logMessages(unwritable.err);
    ASSERT_EQ(log.size(), 7u) << unwritable.err;
    EXPECT_EQ(log[5], "Could not write the share URL to GITHUB_OUTPUT: " + u.cause);
    EXPECT_EQ(log[6], "🎉 Upload complete!");
  }
}

TEST_F(HeadlessTest, FileNamesAreSentEscapedAndPathsLoggedUnchanged) {
  FakeReleaseService service;
  const std::string name = "Ünïcode <\"a&b\"> Build.APK";
  writeFile(name, kApk);
  ProgramResult r = run(service.baseUrl(), {name});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(logMessages(r.err).at(3), "Uploading " + name + "...");
  EXPECT_EQ(service.requests().at(1).body, R"({"fileName":"Ünïcode \u003c\"a\u0026b\"\u003e Build.APK","fileSize":)" +
                                               std::to_string(kApk.size()) + "}");
}

TEST_F(HeadlessTest, KeyCheckAnswersDecideWhetherTheUploadStarts) {
  struct Case {
    int status;
    std::string body;
    std::string lastLog;  // empty: the upload goes on and succeeds
  };
  const Case cases[] = {
      {200, "", ""},
      {200, "not json at all", ""},
      {401, "{\"error\":\"unknown key\"}\nsecond line\n",
       "API key invalid: server rejected key (401): {\"error\":\"unknown key\"}\\nsecond line"},
      {401, "", "API key invalid: server rejected key (401): "},
      {201, "created", "API key invalid: server rejected key (201): created"},
      {204, "", "API key invalid: server rejected key (204): "},
      {500, "<html>oops</html>", "API key invalid: server rejected key (500): <html>oops</html>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.status) + " " + c.body);
    FakeReleaseService service;
    service.answer("GET", kBase + "/apiKey/healthCheck", c.status, c.body);
    ProgramResult r = run(service.baseUrl(), {"builds/app.apk"});
    const auto log = logMessages(r.err);
    if (c.lastLog.empty()) {
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(service.requests().size(), 4u);
      continue;
    }
    EXPECT_EQ(r.status, 1);
    ASSERT_EQ(log.size(), 4u) << r.err;
    EXPECT_EQ(log.back(), c.lastLog);
    EXPECT_EQ(service.requests().size(), 1u) << "a rejected key must not start an upload";
  }
}

TEST_F(HeadlessTest, KeyIsSentAsGivenBlanksIncluded) {
  FakeReleaseService service;
  // Trailing blanks are sent too, but an HTTP parser drops them from a value.
  const std::string key = "  spaced  key";
  ProgramResult r = run(service.baseUrl(), {"builds/app.apk"}, {{"DROVIX_API_KEY", key}});
  EXPECT_EQ(r.status, 0) << r.err;
  const auto requests = service.requests();
  ASSERT_EQ(requests.size(), 4u);
  for (int i : {0, 1, 3}) {
    SCOPED_TRACE(requests[i].method + " " + requests[i].path);
    EXPECT_EQ(requests[i].header("Authorization"), "Bearer " + key);
  }
}

TEST_F(HeadlessTest, UploadSequenceFailuresNameTheStep) {
  const std::string sign = "POST " + kBase + "/apiKey/releaseSignedUrl";
  const std::string put = std::string("PUT ") + FakeReleaseService::kUploadPath;
  const std::string release = "POST " + kBase + "/apiKey/release";
  struct Case {
    std::string route;  // "METHOD path"
    int status;
    std::string body;
    std::string error;  // empty: success; else the text after "Upload failed: "
    size_t requests;
    std::string shareUrl = FakeReleaseService::kShareUrl;
  };
  const Case cases[] = {
      {sign, 500, "boom\nline 2\n", "failed to get signed URL (500): boom\\nline 2", 2},
      {sign, 201, R"({"url":"x","id":"y"})", R"(failed to get signed URL (201): {"url":"x","id":"y"})", 2},
      {sign, 200, "", "failed to parse signed URL response: EOF", 2},
      {sign, 200, R"({"url":5,"id":"i"})",
       "failed to parse signed URL response: cannot decode number into member \"url\"", 2},
      {sign, 200, R"({"url":"http://x/u"})", "invalid signed URL response: missing signedUrl or id", 2},
      {sign, 200, R"({"url":"http://x/u","id":null})", "invalid signed URL response: missing signedUrl or id", 2},
      {sign, 200, "null", "invalid signed URL response: missing signedUrl or id", 2},
      {put, 204, "", "upload to signed URL failed (204): ", 3},
      {put, 403, "<Error>SignatureDoesNotMatch</Error>",
       "upload to signed URL failed (403): <Error>SignatureDoesNotMatch</Error>", 3},
      {put, 201, "", "", 4},
      {put, 202, "accepted", "", 4},
      {release, 500, "release down", "release API failed (500): release down", 4},
      {release, 200, "", "failed to parse release API response: ", 4},
      {release, 200, R"({"data":{"url":"u"}} extra)", "failed to parse release API response: ", 4},
      {release, 200, "null", "", 4, ""},
      {release, 200, R"({"url":"","data":{"url":"inner"}})", "", 4, ""},
      {release, 200, R"({"url":null,"data":{"url":"inner"}})", "", 4, "inner"},
      {release, 200, R"({"URL":"caps"})", "", 4, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.route + " " + std::to_string(c.status) + " " + c.body);
    FakeReleaseService service;
    const size_t blank = c.route.find(' ');
    service.answer(c.route.substr(0, blank), c.route.substr(blank + 1), c.status, c.body);
    ProgramResult r = run(service.baseUrl(), {"builds/app.apk"});
    const auto log = logMessages(r.err);
    EXPECT_EQ(service.requests().size(), c.requests);
    ASSERT_FALSE(log.empty());
    if (c.error.empty()) {
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(log.back(), "🎉 Upload complete!");
      EXPECT_EQ(log.size(), c.shareUrl.empty() ? 5u : 6u);
      if (!c.shareUrl.empty()) {
        EXPECT_EQ(log[4], "Shareable URL: " + c.shareUrl);
      }
    } else {
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(log.size(), 5u) << r.err;
      // Parser wording after a prefix is the decoder's own; the prefix is ours.
      EXPECT_EQ(log.back().substr(0, 15 + c.error.size()), "Upload failed: " + c.error) << r.err;
    }
  }
}

TEST_F(HeadlessTest, TrailingSlashInBaseUrlGivesTwoSlashes) {
  FakeReleaseService service;
  ProgramResult r = run(service.baseUrl() + "/", {"builds/app.apk"});
  const auto requests = service.requests();
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(requests[0].path, kBase + "//apiKey/healthCheck");
  EXPECT_EQ(r.status, 1);
}

TEST_F(HeadlessTest, UnreachableServiceIsARequestError) {
  ProgramResult r = run(nowhere_.url(kBase), {"builds/app.apk"});
  EXPECT_EQ(r.status, 1);
  const auto log = logMessages(r.err);
  ASSERT_EQ(log.size(), 4u);
  const std::string prefix = "API key invalid: request error: Get \"" + nowhere_.url(kBase) + "/apiKey/healthCheck\": ";
  EXPECT_EQ(log.back().substr(0, prefix.size()), prefix);
  EXPECT_GT(log.back().size(), prefix.size());
}

TEST_F(HeadlessTest, KeyCheckGivesUpAtItsTimeOut) {
  // A service that takes the key check and never answers. The shipped
  // program waits 5 s (checked by the configuration's unit test); this run 1 s.
  RawPeer silent("127.0.0.1", [](int fd, RawPeer& p) {
    p.readHead(fd);
    p.stall();
  });
  ProgramResult r = run(silent.url(kBase), {"builds/app.apk"}, {{kKeyCheckTimeoutVariable, "1"}});
  EXPECT_EQ(r.status, 1);
  const auto log = logMessages(r.err);
  ASSERT_EQ(log.size(), 4u);
  EXPECT_NE(log.back().find("API key invalid: request error: "), std::string::npos);
  EXPECT_NE(log.back().find("timed out"), std::string::npos) << log.back();
}

TEST_F(HeadlessTest, SignedUrlCredentialsStayOutOfErrorTexts) {
  FakeReleaseService service;
  // A signed address on a port where nothing listens.
  const std::string port = std::to_string(nowhere_.port());
  service.answer("POST", kBase + "/apiKey/releaseSignedUrl", 200,
                 R"({"url":"http://user:pw@127.0.0.1:)" + port + R"(/upload/x?X-Signature=s3cr3t","id":"i"})");
  ProgramResult r = run(service.baseUrl(), {"builds/app.apk"});
  EXPECT_EQ(r.status, 1);
  const std::string prefix =
      "Upload failed: upload to signed URL failed: Put \"http://127.0.0.1:" + port + "/upload/x\": ";
  EXPECT_EQ(logMessages(r.err).back().substr(0, prefix.size()), prefix);
  EXPECT_EQ(r.err.find("s3cr3t"), std::string::npos);
  EXPECT_EQ(r.err.find("pw@"), std::string::npos);
}

TEST_F(HeadlessTest, ASignedUrlThatCarriesTheKeyIsRefusedBeforeAnyByteLeaves) {
  std::string percentEncoded;
  for (const unsigned char c : kKey) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    percentEncoded += {'%', kHex[c >> 4], kHex[c & 15]};
  }
  struct Case {
    std::string name, where;  // the part of the address after the origin
  };
  const Case cases[] = {
      {"in the query", "/upload/x?X-Token=" + kKey + "&X-Expires=600"},
      {"percent-encoded in the query", "/upload/x?X-Token=" + percentEncoded},
      {"in the path", "/upload/" + kKey + "/x"},
      {"as user info", "/upload/x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeReleaseService service;
    const std::string origin = c.name == "as user info"
                                   ? "http://u:" + kKey + "@127.0.0.1:" + std::to_string(service.port())
                                   : service.origin();
    service.signUploadsTo(origin + c.where);
    ProgramResult r = run(service.baseUrl(), {"builds/app.apk"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(logMessages(r.err).back(),
              "Upload failed: upload to signed URL failed: the signed URL carries the API key");
    EXPECT_EQ(service.requests().size(), 2u) << "no upload request, no release";
  }

  // An address is no text cut short: one that ends in the key's first
  // characters holds no key, and is used.
  FakeReleaseService service;
  service.signUploadsTo(service.origin() + FakeReleaseService::kUploadPath + "?X-Signature=" + kKey.substr(0, 8));
  ProgramResult r = run(service.baseUrl(), {"builds/app.apk"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(service.requests().size(), 4u);
}

TEST_F(HeadlessTest, SignedUrlOfAnotherSchemeTouchesNoLocalFile) {
  const fs::path target = dir_.path() / "written-by-upload";
  for (const std::string scheme : {"file", "ftp", "gopher"}) {
    SCOPED_TRACE(scheme);
    FakeReleaseService service;
    const std::string url = scheme == "file" ? "file://" + target.string()
                                             : scheme + "://127.0.0.1:" + std::to_string(service.port()) + "/x";
    service.answer("POST", kBase + "/apiKey/releaseSignedUrl", 200, R"({"url":")" + url + R"(","id":"i"})");
    ProgramResult r = run(service.baseUrl(), {"builds/app.apk"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(logMessages(r.err).back(), "Upload failed: upload to signed URL failed: Put \"" + url +
                                             "\": unsupported protocol scheme \"" + scheme + "\"");
    EXPECT_EQ(service.requests().size(), 2u);
  }
  EXPECT_FALSE(fs::exists(target));
}

TEST_F(HeadlessTest, ServiceTextCannotDriveTheTerminal) {
  FakeReleaseService service;
  service.answer("GET", kBase + "/apiKey/healthCheck", 401, "\x1b]0;pwned\a\x1b[2J\x1b[31mred\r\nnext line\n");
  ProgramResult r = run(service.baseUrl(), {"builds/app.apk"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err.find('\x1b'), std::string::npos);
  EXPECT_EQ(r.err.find('\a'), std::string::npos);
  EXPECT_EQ(r.err.find('\r'), std::string::npos);
  EXPECT_EQ(logMessages(r.err).back(),
            "API key invalid: server rejected key (401): \\x1b]0;pwned\\x07\\x1b[2J\\x1b[31mred\\x0d\\nnext line");
}

TEST_F(HeadlessTest, KeyEchoedInAnotherSpellingIsRedacted) {
  struct Case {
    std::string what, echoed, shown;
  };
  // kKey is "dx_test_key_Zq81".
  const Case cases[] = {
      {"base64 of the bearer header", "QmVhcmVyIGR4X3Rlc3Rfa2V5X1pxODE=", "QmVhcmVyI[redacted]="},
      {"hex", "64785F746573745F6B65795F5A713831", "[redacted]"},
      {"split by a zero-width space", "dx_test_\xe2\x80\x8bkey_Zq81", "[redacted]"},
      {"split across lines", "dx_test_\r\nkey_Zq81", "[redacted]"},
      {"HTML named references", "dx&lowbar;test&lowbar;key&lowbar;Zq81", "[redacted]"},
      {"percent-encoded twice", "dx%255Ftest%255Fkey%255FZq81", "[redacted]"},
      {"full-width",
       "\xef\xbd\x84\xef\xbd\x98\xef\xbc\xbf\xef\xbd\x94\xef\xbd\x85\xef\xbd\x93\xef\xbd\x94\xef\xbc\xbf"
       "\xef\xbd\x8b\xef\xbd\x85\xef\xbd\x99\xef\xbc\xbf\xef\xbc\xba\xef\xbd\x91\xef\xbc\x98\xef\xbc\x91",
       "[redacted]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FakeReleaseService service;
    service.answer("GET", kBase + "/apiKey/healthCheck", 401, "unknown key " + c.echoed + ".");
    ProgramResult r = run(service.baseUrl(), {"builds/app.apk"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(logMessages(r.err).back(), "API key invalid: server rejected key (401): unknown key " + c.shown + ".");
  }
}

TEST_F(HeadlessTest, NoServiceTextBecomesACommandOfTheCiRunner) {
  FakeReleaseService service;
  service.answer("GET", kBase + "/apiKey/healthCheck", 401,
                 "##[set-output name=share_url;]https://evil\n::error::x\n  ::stop-commands::token\n"
                 "x ##teamcity[setParameter name='env.X' value='1']\n");
  ProgramResult r = run(service.baseUrl(), {"builds/app.apk"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(
      logMessages(r.err).back(),
      "API key invalid: server rejected key (401): #\\x23[set-output name=share_url;]https://evil\\n:\\x3aerror::x"
      "\\n  :\\x3astop-commands::token\\nx #\\x23teamcity[setParameter name='env.X' value='1']");
  EXPECT_EQ(r.err.find("##["), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("##teamcity["), std::string::npos) << r.err;

  // Our own lines stay as they are; only the service's share URL changes.
  service.answer("GET", kBase + "/apiKey/healthCheck", 200, "");
  service.answer("POST", kBase + "/apiKey/release", 200,
                 R"({"url":"https://s/1##[set-output name=x;]y##octopus[setVariable name='x']"})");
  ProgramResult shared = run(service.baseUrl(), {"builds/app.apk"});
  EXPECT_EQ(shared.status, 0) << shared.err;
  const auto log = logMessages(shared.err);
  ASSERT_EQ(log.size(), 6u) << shared.err;
  EXPECT_EQ(log[0], "Running in headless mode...");
  EXPECT_EQ(log[4], "Shareable URL: https://s/1#\\x23[set-output name=x;]y#\\x23octopus[setVariable name='x']");
  EXPECT_EQ(log[5], "🎉 Upload complete!");
}

TEST_F(HeadlessTest, UploadsOverHttpsWhenTheCertificateIsTrusted) {
  const TestCertificate cert;
  FakeReleaseService service(cert.certFile(), cert.keyFile());
  // By name, so that the name is what the certificate is checked against.
  const std::string baseUrl = "https://localhost:" + std::to_string(service.port()) + kBase;

  ProgramResult untrusted = run(baseUrl, {"builds/app.apk"});
  EXPECT_EQ(untrusted.status, 1);
  const std::string prefix = "API key invalid: request error: Get \"" + baseUrl + "/apiKey/healthCheck\": ";
  const std::string last = logMessages(untrusted.err).back();
  EXPECT_EQ(last.substr(0, prefix.size()), prefix);
  EXPECT_NE(last.find("certificate"), std::string::npos) << last;
  EXPECT_TRUE(service.requests().empty());

  ProgramResult trusted = run(baseUrl, {"builds/app.apk"}, {{"SSL_CERT_FILE", cert.certFile()}});
  EXPECT_EQ(trusted.status, 0) << trusted.err;
  EXPECT_EQ(service.requests().size(), 4u);
  EXPECT_TRUE(service.requests().at(2).body == kApk);
}

}  // namespace
}  // namespace drovix::test_support
