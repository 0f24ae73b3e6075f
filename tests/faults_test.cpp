// Faults of the network, the service and the build file during a headless
// upload: each must end in a clear failure (never a hang, never a false
// success), and nothing the program writes may hold the key or act on the
// terminal.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "headless_fixture.h"
#include "raw_peer.h"

namespace drovix::testing {
namespace {

namespace fs = std::filesystem;

using FaultsTest = HeadlessFixture;

const std::string kSignedUrlRoute = kBase + "/apiKey/releaseSignedUrl";

std::string lastLog(const ProgramResult& r) {
  const auto log = logMessages(r.err);
  return log.empty() ? "" : log.back();
}

bool startsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

TEST_F(FaultsTest, ConnectionClosedDuringTheUploadFailsTheUpload) {
  write("big.apk", kApk + std::string(32 << 20, 'b'));
  RawPeer peer("127.0.0.1", [](int fd, RawPeer& p) {
    p.readHead(fd);
    p.readSome(fd, 100000);  // then hang up mid-body
  });
  FakeReleaseService service(DROVIX_TEST_PORT);
  service.signUploadsTo(peer.url("/up?sig=s3cr3t"));
  ProgramResult r = run({"big.apk"});
  EXPECT_EQ(r.status, 1);
  const std::string prefix = "Upload failed: upload to signed URL failed: Put \"http://127.0.0.1:" + std::to_string(peer.port()) + "/up\": ";
  EXPECT_TRUE(startsWith(lastLog(r), prefix)) << r.err;
  EXPECT_EQ(service.requests().size(), 2u) << "no release after a failed upload";
}

TEST_F(FaultsTest, StalledUploadEndsAtTheTimeOut) {
  RawPeer peer("127.0.0.1", [](int fd, RawPeer& p) {
    p.readHead(fd);
    p.readSome(fd, kApk.size());
    p.stall();  // the body is in; the answer never comes
  });
  FakeReleaseService service(DROVIX_TEST_PORT);
  service.signUploadsTo(peer.url("/up?sig=s3cr3t"));
  ProgramResult r = run({"builds/app.apk"}, {}, DROVIX_FAKE_SHORT_BIN);
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(startsWith(lastLog(r), "Upload failed: upload to signed URL failed: Put \"")) << r.err;
  EXPECT_NE(lastLog(r).find("timed out"), std::string::npos) << r.err;
}

TEST_F(FaultsTest, LargeAndBinaryErrorBodiesAreLoggedHarmlessly) {
  std::string binary;
  for (int i = 0; i < 256; ++i) binary += static_cast<char>(i);
  const std::string large(4 << 20, 'L');
  for (const std::string& body : {binary, large}) {
    FakeReleaseService service(DROVIX_TEST_PORT);
    service.answer("POST", kSignedUrlRoute, 503, body);
    ProgramResult r = run({"builds/app.apk"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(startsWith(lastLog(r), "Upload failed: failed to get signed URL (503): ")) << r.err.substr(0, 200);
    for (char c : r.err) {
      const auto b = static_cast<unsigned char>(c);
      EXPECT_FALSE((b < 0x20 && b != '\n' && b != '\t') || b == 0x7f) << "control byte " << int(b) << " reached stderr";
    }
    if (body == large) {
      EXPECT_NE(r.err.find(large), std::string::npos);
    }
  }
}

TEST_F(FaultsTest, NoCredentialReachesAnotherHost) {
  RawPeer other("127.0.0.2", [](int fd, RawPeer& p) {
    if (p.readHead(fd).starts_with("PUT")) p.readSome(fd, kApk.size());
    const std::string answer = "HTTP/1.1 403 Forbidden\r\nContent-Length: 6\r\nConnection: close\r\n\r\ndenied";
    (void)!::write(fd, answer.data(), answer.size());
  });
  FakeReleaseService service(DROVIX_TEST_PORT);
  // The key check is redirected there, and the signed URL points there.
  service.answerWith("GET", kBase + "/apiKey/healthCheck", [&](const httplib::Request&, httplib::Response& rs) {
    rs.status = 302;
    rs.set_header("Location", "http://127.0.0.2:" + std::to_string(other.port()) + "/check");
  });
  ProgramResult checked = run({"builds/app.apk"});
  EXPECT_EQ(lastLog(checked), "API key invalid: server rejected key (403): denied");

  service.answer("GET", kBase + "/apiKey/healthCheck", 200, "");
  service.signUploadsTo(other.url("/up?sig=s3cr3t"));
  ProgramResult uploaded = run({"builds/app.apk"});
  EXPECT_EQ(lastLog(uploaded), "Upload failed: upload to signed URL failed (403): denied");

  const std::string seen = other.received();
  EXPECT_NE(seen.find("GET /check"), std::string::npos);
  EXPECT_NE(seen.find("PUT /up?sig=s3cr3t"), std::string::npos);
  EXPECT_EQ(seen.find("Authorization"), std::string::npos) << seen;
  EXPECT_EQ(seen.find(kKey), std::string::npos);
}

TEST_F(FaultsTest, BuildFileChangedBetweenCheckAndUpload) {
  struct Case {
    std::string name;
    std::string route;                    // the request during which the file changes
    std::function<void()> change;
    std::string lastLog;                  // prefix of the last log line; empty: success
  };
  const std::string putPrefix = "Upload failed: upload to signed URL failed: Put \"http://127.0.0.1:" +
                                std::to_string(DROVIX_TEST_PORT) + FakeReleaseService::kUploadPath + "\": ";
  const Case cases[] = {
      {"removed", "GET " + kBase + "/apiKey/healthCheck", [] { fs::remove("builds/app.apk"); },
       "Upload failed: open builds/app.apk: no such file or directory"},
      {"replaced by a directory", "GET " + kBase + "/apiKey/healthCheck",
       [] {
         fs::remove("builds/app.apk");
         fs::create_directory("builds/app.apk");
       },
       putPrefix + "read builds/app.apk: is a directory"},
      // A pipe without a writer would hold a blocking open forever.
      {"replaced by a pipe", "GET " + kBase + "/apiKey/healthCheck",
       [] {
         fs::remove("builds/app.apk");
         ::mkfifo("builds/app.apk", 0600);
       },
       "Upload failed: open builds/app.apk: not a regular file"},
      {"shrunk", "POST " + kSignedUrlRoute, [] { fs::resize_file("builds/app.apk", 100); },
       putPrefix + "http: ContentLength=" + std::to_string(kApk.size()) + " with Body length 100"},
      {"grown", "POST " + kSignedUrlRoute, [] { std::ofstream("builds/app.apk", std::ios::app) << "more bytes"; }, ""},
  };
  for (const auto& c : cases) {
    write("builds/app.apk", kApk);
    FakeReleaseService service(DROVIX_TEST_PORT);
    const size_t blank = c.route.find(' ');
    const std::string method = c.route.substr(0, blank), path = c.route.substr(blank + 1);
    const std::string signedAnswer = R"({"url":"http://127.0.0.1:)" + std::to_string(DROVIX_TEST_PORT) +
                                     FakeReleaseService::kUploadPath + R"(","id":"i"})";
    service.answerWith(method, path, [change = c.change, method, signedAnswer](const httplib::Request&, httplib::Response& rs) {
      change();
      rs.status = 200;
      rs.set_content(method == "GET" ? "" : signedAnswer, "application/json");
    });
    ProgramResult r = run({"builds/app.apk"});
    if (c.lastLog.empty()) {
      EXPECT_EQ(r.status, 0) << c.name << ": " << r.err;
      const auto requests = service.requests();
      ASSERT_EQ(requests.size(), 4u) << c.name;
      EXPECT_TRUE(requests[2].body == kApk) << c.name << ": exactly the declared bytes are sent";
    } else {
      EXPECT_EQ(r.status, 1) << c.name;
      EXPECT_TRUE(startsWith(lastLog(r), c.lastLog)) << c.name << ": " << r.err;
    }
    fs::remove_all("builds/app.apk");
  }
}

}  // namespace
}  // namespace drovix::testing
