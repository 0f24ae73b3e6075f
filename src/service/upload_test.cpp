// The upload sequence in-process against the fake service on a free port:
// which answers it accepts, how it treats answers it does not need, and
// which connections and certificates it uses.

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <stdlib.h>
#include <sys/socket.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <thread>

#include "base/progress_channel.h"
#include "config/config.h"
#include "fake_service.h"
#include "service/key_check.h"
#include "service/upload.h"
#include "test_helpers.h"

namespace drovix {
namespace {

namespace fs = std::filesystem;

const std::string kKey = "dx_unit_key_7Yq";
const std::string kBuild = std::string("PK\x03\x04", 4) + std::string(100000, 'b');

using test_support::FakeReleaseService;

const std::string kCheck = std::string(FakeReleaseService::kBasePath) + "/apiKey/healthCheck";
const std::string kSign = std::string(FakeReleaseService::kBasePath) + "/apiKey/releaseSignedUrl";
const std::string kRelease = std::string(FakeReleaseService::kBasePath) + "/apiKey/release";
const std::string kPut = FakeReleaseService::kUploadPath;
const std::string kShared = std::string("ok: ") + FakeReleaseService::kShareUrl;

/// A route of the fake service and how it answers.
struct Answer {
  std::string method, path;
  int status;
  std::string body;
};

/// The file at `path` as a check accepted it; the tests here check nothing.
CheckedFile acceptedAsItIs(const std::string& path) {
  Result<ReadOnlyFile> file = ReadOnlyFile::open(path);
  return file.ok() ? CheckedFile{file->identity(), ""} : CheckedFile{};
}

/// The fake service, made the one the client talks to, with `answer` in
/// place of its usual one for that route.
void serve(FakeReleaseService& service, const std::optional<Answer>& answer = std::nullopt) {
  setConfig(Config{service.baseUrl()});
  if (answer) service.answer(answer->method, answer->path, answer->status, answer->body);
}

/// TCP_NODELAY of each of this process's sockets connected to `port`.
std::vector<int> sendAtOnceOfSocketsTo(int port) {
  std::vector<int> values;
  for (int fd = 0; fd < 1024; ++fd) {
    sockaddr_in peer{};
    socklen_t size = sizeof peer;
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &size) != 0 || peer.sin_family != AF_INET ||
        ntohs(peer.sin_port) != port) {
      continue;
    }
    int value = -1;
    socklen_t valueSize = sizeof value;
    if (::getsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &value, &valueSize) == 0) values.push_back(value);
  }
  return values;
}

class UploadSequenceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("drovix_upload_test_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    build_ = (dir_ / "app.apk").string();
    std::ofstream(build_, std::ios::binary) << kBuild;
  }
  void TearDown() override { fs::remove_all(dir_); }

  /// The key check, then the upload, as the headless run makes them: the
  /// first failure's text, or the share URL after "ok: ".
  std::string checkAndUpload() {
    if (Status checked = checkApiKey(kKey); !checked.ok()) return checked.error().message();
    Result<std::string> shareUrl = uploadBuild(kKey, build_, acceptedAsItIs(build_), nullptr);
    return shareUrl.ok() ? "ok: " + *shareUrl : shareUrl.error().message();
  }

  fs::path dir_;
  std::string build_;
};

TEST_F(UploadSequenceTest, AcceptsExactlyTheStatusesOfEachRequest) {
  struct Case {
    Answer answer;
    std::string want;
  };
  const Case cases[] = {
      {{"GET", kCheck, 200, "not looked at"}, kShared},
      {{"GET", kCheck, 204, ""}, "server rejected key (204): "},
      {{"GET", kCheck, 302, "no"}, "server rejected key (302): no"},
      {{"POST", kSign, 201, "no"}, "failed to get signed URL (201): no"},
      {{"PUT", kPut, 201, ""}, kShared},
      {{"PUT", kPut, 202, "accepted"}, kShared},
      {{"PUT", kPut, 204, ""}, "upload to signed URL failed (204): "},
      {{"PUT", kPut, 400, "no"}, "upload to signed URL failed (400): no"},
      {{"POST", kRelease, 202, "no"}, "release API failed (202): no"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer.method + " " + c.answer.path + " " + std::to_string(c.answer.status));
    FakeReleaseService service;
    serve(service, c.answer);
    EXPECT_EQ(checkAndUpload(), c.want);
  }
}

TEST_F(UploadSequenceTest, EveryRequestHasAConnectionOfItsOwnClosedAfterItsAnswer) {
  // A connection that was never used before cannot have been closed by the
  // server while it sat idle, so nothing is ever sent a second time.
  for (const size_t uploadAnswerBytes : {size_t{0}, size_t{100}, size_t{4} << 20}) {
    SCOPED_TRACE(uploadAnswerBytes);
    FakeReleaseService service;
    serve(service, Answer{"PUT", kPut, 200, std::string(uploadAnswerBytes, 'd')});
    EXPECT_EQ(checkAndUpload(), kShared);
    std::set<int> ports;
    const auto requests = service.requests();
    for (const auto& request : requests) ports.insert(request.clientPort);
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(ports.size(), 4u);
    EXPECT_TRUE(sendAtOnceOfSocketsTo(service.port()).empty()) << "no connection is kept";
  }
}

TEST_F(UploadSequenceTest, ProgressGrowsThenEndsWithOneAfterTheRelease) {
  std::ofstream(build_, std::ios::binary | std::ios::app) << std::string(32 << 20, 'p');
  FakeReleaseService service;
  serve(service);
  ProgressChannel channel;
  std::vector<double> seen;
  std::thread receiver([&] {
    while (const std::optional<double> value = channel.receive()) seen.push_back(*value);
  });
  const Result<std::string> shareUrl = uploadBuild(kKey, build_, acceptedAsItIs(build_), &channel);
  receiver.join();  // returns once the upload closed the channel
  ASSERT_TRUE(shareUrl.ok()) << shareUrl.error().message();
  ASSERT_GE(seen.size(), 2u) << "values while sending, then the final one";
  EXPECT_LT(seen.front(), 1.0);
  EXPECT_EQ(seen.back(), 1.0);
  for (size_t i = 0; i < seen.size(); ++i) {
    SCOPED_TRACE("value " + std::to_string(i));
    EXPECT_GT(seen[i], 0.0);
    EXPECT_LE(seen[i], 1.0);
    if (i > 0) {
      EXPECT_LE(seen[i - 1], seen[i]);
    }
  }
}

TEST_F(UploadSequenceTest, TlsBodyWritesMayJoinWhileTheBodyFlows) {
  std::ofstream(build_, std::ios::binary | std::ios::app) << std::string(32 << 20, 'p');
  const test_support::TestCertificate certificate;
  ::setenv("SSL_CERT_FILE", certificate.certFile().c_str(), 1);
  struct Case {
    std::string name;
    bool tls;
  };
  for (const Case& c : {Case{"over TLS", true}, Case{"over plain HTTP", false}}) {
    SCOPED_TRACE(c.name);
    std::optional<FakeReleaseService> service;
    if (c.tls) service.emplace(certificate.certFile(), certificate.keyFile());
    else service.emplace();
    serve(*service);
    ASSERT_TRUE(checkApiKey(kKey).ok());

    ProgressChannel channel;
    bool joinedWhileSending = false;
    std::thread receiver([&] {
      while (const std::optional<double> value = channel.receive()) {
        if (*value >= 1.0) continue;
        for (const int sendAtOnce : sendAtOnceOfSocketsTo(service->port())) joinedWhileSending |= sendAtOnce == 0;
      }
    });
    const Result<std::string> shareUrl = uploadBuild(kKey, build_, acceptedAsItIs(build_), &channel);
    receiver.join();
    ASSERT_TRUE(shareUrl.ok()) << shareUrl.error().message();
    // Plain HTTP writes whole blocks: nothing to join there.
    EXPECT_EQ(joinedWhileSending, c.tls);
  }
  ::unsetenv("SSL_CERT_FILE");
}

TEST_F(UploadSequenceTest, EveryFailureClosesTheChannel) {
  struct Case {
    std::string name;
    std::optional<Answer> answer;
    bool fileExists;
  };
  const Case cases[] = {
      {"a file that cannot be opened", std::nullopt, false},
      {"a refused signed-URL request", Answer{"POST", kSign, 500, "down"}, true},
      {"a refused release", Answer{"POST", kRelease, 500, "down"}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeReleaseService service;
    serve(service, c.answer);
    ProgressChannel channel;
    std::vector<double> seen;
    std::thread receiver([&] {
      while (const std::optional<double> value = channel.receive()) seen.push_back(*value);
    });
    const std::string path = c.fileExists ? build_ : (dir_ / "missing.apk").string();
    EXPECT_FALSE(uploadBuild(kKey, path, acceptedAsItIs(path), &channel).ok());
    receiver.join();  // returns only once the channel is closed
    if (!c.fileExists) {
      EXPECT_TRUE(seen.empty());
    }
  }
}

TEST_F(UploadSequenceTest, TrustsCertificatesFromSslCertDir) {
  const test_support::TestCertificate certificate;
  const fs::path certs = dir_ / "certs";
  fs::create_directories(certs);
  fs::copy_file(certificate.certFile(), certs / certificate.nameInACertificateDirectory());
  FakeReleaseService service(certificate.certFile(), certificate.keyFile());
  serve(service);

  ::unsetenv("SSL_CERT_FILE");
  ::setenv("SSL_CERT_DIR", (dir_ / "elsewhere").c_str(), 1);
  const std::string untrusted = checkAndUpload();
  EXPECT_TRUE(untrusted.starts_with("request error: Get \"" + service.origin())) << untrusted;
  EXPECT_NE(untrusted.find("certificate"), std::string::npos) << untrusted;

  ::setenv("SSL_CERT_DIR", certs.c_str(), 1);
  EXPECT_EQ(checkAndUpload(), kShared);
  ::unsetenv("SSL_CERT_DIR");
}

}  // namespace
}  // namespace drovix
