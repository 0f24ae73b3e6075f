// The upload sequence in-process against a local service on a free port:
// which answers it accepts, how it treats answers it does not need, and
// which connections and certificates it uses.

#include <gtest/gtest.h>
#include <httplib.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <mutex>
#include <optional>
#include <thread>

#include "base/progress_channel.h"
#include "config/config.h"
#include "service/client.h"
#include "test_helpers.h"

namespace drovix {
namespace {

namespace fs = std::filesystem;

const std::string kKey = "dx_unit_key_7Yq";
const std::string kBuild = std::string("PK\x03\x04", 4) + std::string(100000, 'b');

/// A stand-in for the release service and the upload host on 127.0.0.1, on
/// a port of its own: it answers a good upload unless told otherwise, and
/// notes the client's port of each request (one port, one connection).
class LocalService {
 public:
  struct Answer {
    int status = 200;
    std::string body;
  };

  explicit LocalService(const std::string& certFile = "", const std::string& keyFile = "") {
    if (certFile.empty()) {
      server_ = std::make_unique<httplib::Server>();
    } else {
      server_ = std::make_unique<httplib::SSLServer>(certFile.c_str(), keyFile.c_str());
    }
    answers_["GET /api/apiKey/healthCheck"] = {200, ""};
    answers_["POST /api/apiKey/releaseSignedUrl"] = {200, R"({"url":"@/upload?sig=s","id":"u1"})"};
    answers_["PUT /upload"] = {200, ""};
    answers_["POST /api/apiKey/release"] = {200, R"({"url":"https://share/u1"})"};
    const auto handle = [this](const httplib::Request& rq, httplib::Response& rs) {
      std::lock_guard lock(mutex_);
      clientPorts_.push_back(rq.remote_port);
      const Answer& a = answers_[rq.method + " " + rq.path];
      rs.status = a.status;
      std::string body = a.body;
      if (const size_t at = body.find('@'); at != std::string::npos) body.replace(at, 1, origin_);
      rs.set_content(body, "application/json");
    };
    server_->Get(".*", handle);
    server_->Post(".*", handle);
    server_->Put(".*", handle);
    // The client's pool keeps its connection open; stopping waits this long for it.
    server_->set_keep_alive_timeout(1);
    const int port = server_->bind_to_any_port("127.0.0.1");
    origin_ = std::string(certFile.empty() ? "http" : "https") + "://" + (certFile.empty() ? "127.0.0.1" : "localhost") +
              ":" + std::to_string(port);
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    // A stop before the loop runs would be missed, and the loop would never end.
    while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    setConfig(Config{origin_ + "/api"});
  }
  ~LocalService() {
    server_->stop();
    thread_.join();
  }

  void answer(const std::string& route, Answer a) {
    std::lock_guard lock(mutex_);
    answers_[route] = std::move(a);
  }
  std::vector<int> clientPorts() const {
    std::lock_guard lock(mutex_);
    return clientPorts_;
  }

 private:
  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  std::string origin_;
  mutable std::mutex mutex_;
  std::map<std::string, Answer> answers_;
  std::vector<int> clientPorts_;
};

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
    Result<std::string> shareUrl = uploadBuild(kKey, build_, nullptr);
    return shareUrl.ok() ? "ok: " + *shareUrl : shareUrl.error().message();
  }

  fs::path dir_;
  std::string build_;
};

TEST_F(UploadSequenceTest, AcceptsExactlyTheStatusesOfEachRequest) {
  struct Case {
    std::string route;
    LocalService::Answer answer;
    std::string want;
  };
  const Case cases[] = {
      {"GET /api/apiKey/healthCheck", {200, "not looked at"}, "ok: https://share/u1"},
      {"GET /api/apiKey/healthCheck", {204, ""}, "server rejected key (204): "},
      {"GET /api/apiKey/healthCheck", {302, "no"}, "server rejected key (302): no"},
      {"POST /api/apiKey/releaseSignedUrl", {201, "no"}, "failed to get signed URL (201): no"},
      {"PUT /upload", {201, ""}, "ok: https://share/u1"},
      {"PUT /upload", {202, "accepted"}, "ok: https://share/u1"},
      {"PUT /upload", {204, ""}, "upload to signed URL failed (204): "},
      {"PUT /upload", {400, "no"}, "upload to signed URL failed (400): no"},
      {"POST /api/apiKey/release", {202, "no"}, "release API failed (202): no"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.route + " " + std::to_string(c.answer.status));
    LocalService service;
    service.answer(c.route, c.answer);
    EXPECT_EQ(checkAndUpload(), c.want);
  }
}

TEST_F(UploadSequenceTest, OneConnectionServesTheKeyCheckAndTheUploadWhateverIsDrained) {
  struct Case {
    std::string name;
    size_t uploadAnswerBytes;
    size_t connections;
  };
  const Case cases[] = {
      {"an empty upload answer", 0, 1},
      {"an upload answer small enough to drain", 60 * 1024, 1},
      // Not worth reading to the end: the connection is given up instead.
      {"an upload answer too long to drain", 4 << 20, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LocalService service;
    service.answer("PUT /upload", {200, std::string(c.uploadAnswerBytes, 'd')});
    EXPECT_EQ(checkAndUpload(), "ok: https://share/u1");
    const std::vector<int> ports = service.clientPorts();
    ASSERT_EQ(ports.size(), 4u);
    EXPECT_EQ(std::set<int>(ports.begin(), ports.end()).size(), c.connections);
  }
}

TEST_F(UploadSequenceTest, ProgressGrowsThenEndsWithOneAfterTheRelease) {
  std::ofstream(build_, std::ios::binary | std::ios::app) << std::string(32 << 20, 'p');
  LocalService service;
  ProgressChannel channel;
  std::vector<double> seen;
  std::thread receiver([&] {
    while (const std::optional<double> value = channel.receive()) seen.push_back(*value);
  });
  const Result<std::string> shareUrl = uploadBuild(kKey, build_, &channel);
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

TEST_F(UploadSequenceTest, EveryFailureClosesTheChannel) {
  struct Case {
    std::string name, route;
    LocalService::Answer answer;
    bool fileExists;
  };
  const Case cases[] = {
      {"a file that cannot be opened", "", {}, false},
      {"a refused signed-URL request", "POST /api/apiKey/releaseSignedUrl", {500, "down"}, true},
      {"a refused release", "POST /api/apiKey/release", {500, "down"}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LocalService service;
    if (!c.route.empty()) service.answer(c.route, c.answer);
    ProgressChannel channel;
    std::vector<double> seen;
    std::thread receiver([&] {
      while (const std::optional<double> value = channel.receive()) seen.push_back(*value);
    });
    EXPECT_FALSE(uploadBuild(kKey, c.fileExists ? build_ : (dir_ / "missing.apk").string(), &channel).ok());
    receiver.join();  // returns only once the channel is closed
    if (!c.fileExists) {
      EXPECT_TRUE(seen.empty());
    }
  }
}

TEST_F(UploadSequenceTest, TrustsCertificatesFromSslCertDir) {
  const testing::TestCertificate certificate;
  const fs::path certs = dir_ / "certs";
  fs::create_directories(certs);
  fs::copy_file(certificate.certFile(), certs / "local.pem");
  ASSERT_EQ(std::system(("openssl rehash " + certs.string() + " 2>/dev/null").c_str()), 0);
  LocalService service(certificate.certFile(), certificate.keyFile());

  ::unsetenv("SSL_CERT_FILE");
  ::setenv("SSL_CERT_DIR", (dir_ / "elsewhere").c_str(), 1);
  const std::string untrusted = checkAndUpload();
  EXPECT_TRUE(untrusted.starts_with("request error: Get \"https://localhost:")) << untrusted;
  EXPECT_NE(untrusted.find("certificate"), std::string::npos) << untrusted;

  ::setenv("SSL_CERT_DIR", certs.c_str(), 1);
  EXPECT_EQ(checkAndUpload(), "ok: https://share/u1");
  ::unsetenv("SSL_CERT_DIR");
}

}  // namespace
}  // namespace drovix
