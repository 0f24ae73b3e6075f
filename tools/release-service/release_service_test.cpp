// The release service's API over real HTTP on 127.0.0.1.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <microhttpd.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <functional>
#include <latch>
#include <nlohmann/json.hpp>
#include <set>
#include <thread>

#include "running_service.h"
#include "test_helpers.h"

namespace drovix::release_service::service_testing {
namespace {

using nlohmann::json;

// A send to a peer that has closed must fail, not end the test program
// (the flag that would say so per call is Linux's alone).
[[maybe_unused]] const bool kBrokenPipesIgnored = ::signal(SIGPIPE, SIG_IGN) != SIG_ERR;

const std::string kBase = "/api/v1/dx";
const httplib::Headers kAuth = {{"Authorization", std::string("Bearer ") + RunningService::kKey}};

/// Bytes of every value, long enough to arrive in several pieces.
std::string buildBytes(size_t size) {
  std::string bytes = std::string("PK\x03\x04", 4);
  for (size_t i = 0; bytes.size() < size; ++i) bytes += static_cast<char>((i * 7 + i / 251) & 0xff);
  return bytes;
}

/// Sends `request` as it is on a new connection and returns the status code
/// of the answer (0 when none came). The connection stays open for writing,
/// as a stalled client's would.
int rawStatus(int port, const std::string& request) {
  const int sock = connectToLoopback(port);
  std::string answer;
  if (sock >= 0 && ::write(sock, request.data(), request.size()) == static_cast<ssize_t>(request.size())) {
    char buffer[4096];
    for (ssize_t n; answer.find("\r\n") == std::string::npos && (n = ::read(sock, buffer, sizeof buffer)) > 0;) {
      answer.append(buffer, static_cast<size_t>(n));
    }
  }
  if (sock >= 0) ::close(sock);
  if (answer.rfind("HTTP/1.1 ", 0) != 0) return 0;
  return std::stoi(answer.substr(9, 3));
}

/// Sends `bytes` on a new connection and returns the status of every answer
/// that came before the service closed it (or 10 s passed).
std::vector<int> rawStatuses(int port, const std::string& bytes) {
  const int sock = connectToLoopback(port);
  if (sock < 0) return {};
  std::string answers;
  if (::send(sock, bytes.data(), bytes.size(), 0) == static_cast<ssize_t>(bytes.size())) {
    char buffer[4096];
    for (ssize_t n; (n = ::read(sock, buffer, sizeof buffer)) > 0;) answers.append(buffer, static_cast<size_t>(n));
  }
  ::close(sock);
  std::vector<int> statuses;
  for (size_t at = answers.find("HTTP/1.1 "); at != std::string::npos; at = answers.find("HTTP/1.1 ", at + 1)) {
    statuses.push_back(std::stoi(answers.substr(at + 9, 3)));
  }
  return statuses;
}

/// One answer read whole from `sock`: its status (0 when none came whole)
/// and whether it says that the connection ends after it.
struct RawAnswer {
  int status = 0;
  bool closes = false;
};

RawAnswer readAnswer(int sock) {
  std::string answer;
  char buffer[4096];
  size_t headEnd = std::string::npos;
  for (ssize_t n; (headEnd = answer.find("\r\n\r\n")) == std::string::npos;) {
    if ((n = ::read(sock, buffer, sizeof buffer)) <= 0) return {};
    answer.append(buffer, static_cast<size_t>(n));
  }
  std::string head = answer.substr(0, headEnd);
  for (char& c : head) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const size_t length = head.find("\r\ncontent-length: ");
  if (head.rfind("http/1.1 ", 0) != 0 || length == std::string::npos) return {};
  const size_t bodySize = std::stoul(head.substr(length + 18));
  for (ssize_t n; answer.size() < headEnd + 4 + bodySize;) {
    if ((n = ::read(sock, buffer, sizeof buffer)) <= 0) return {};
    answer.append(buffer, static_cast<size_t>(n));
  }
  return {std::stoi(head.substr(9, 3)), head.find("\r\nconnection: close") != std::string::npos};
}

/// Whether `dir` is empty, once it is or 30 s have passed (only against a
/// hang: what the service removes goes within moments).
bool emptiedWithin30s(const std::filesystem::path& dir) {
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!std::filesystem::is_empty(dir) && std::chrono::steady_clock::now() < giveUp) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return std::filesystem::is_empty(dir);
}

class ReleaseServiceTest : public ::testing::Test {
 protected:
  struct Signed {
    std::string url;     ///< as handed out
    std::string target;  ///< its path and query, for the client
    std::string id;
  };

  httplib::Client client() { return httplib::Client("127.0.0.1", service_.port()); }

  Signed signedUrl(const std::string& fileName, std::uint64_t size) {
    auto cli = client();
    const auto res = cli.Post(kBase + "/apiKey/releaseSignedUrl", kAuth,
                              json{{"fileName", fileName}, {"fileSize", size}}.dump(), "application/json");
    EXPECT_TRUE(res && res->status == 200) << (res ? res->body : "no answer");
    if (!res || res->status != 200) return {};
    const json answer = json::parse(res->body);
    Signed s{answer.at("url"), "", answer.at("id")};
    EXPECT_EQ(s.url.rfind(service_.origin() + "/upload/", 0), 0u) << s.url;
    s.target = s.url.substr(service_.origin().size());
    return s;
  }

  int put(const std::string& target, const std::string& body) {
    auto cli = client();
    const auto res = cli.Put(target, body, "application/octet-stream");
    return res ? res->status : 0;
  }

  /// The release answer's status and share URL.
  std::pair<int, std::string> release(const std::string& id) {
    auto cli = client();
    const auto res = cli.Post(kBase + "/apiKey/release", kAuth, json{{"apkUrlUUID", id}}.dump(), "application/json");
    if (!res) return {0, ""};
    if (res->status != 200) return {res->status, ""};
    return {res->status, json::parse(res->body).at("data").at("url")};
  }

  /// A stalled body is given up after a second rather than the default thirty.
  static RunningService::Setup setup() {
    RunningService::Setup setup;
    setup.deadlines.bodyStep = std::chrono::seconds(1);
    return setup;
  }

  RunningService service_{setup()};
};

TEST_F(ReleaseServiceTest, AnUploadRoundTripsAndItsShareUrlServesTheSameBytesUnderTheirName) {
  auto cli = client();
  const auto health = cli.Get(kBase + "/apiKey/healthCheck", kAuth);
  ASSERT_TRUE(health);
  EXPECT_EQ(health->status, 200);

  const std::string bytes = buildBytes(300 * 1024);
  const Signed s = signedUrl("app-release.apk", bytes.size());
  EXPECT_EQ(put(s.target, bytes), 200);
  const auto [status, shareUrl] = release(s.id);
  ASSERT_EQ(status, 200);
  ASSERT_EQ(shareUrl.rfind(service_.origin() + "/", 0), 0u) << shareUrl;
  EXPECT_EQ(release(s.id).second, shareUrl) << "a second release names the same share URL";

  const auto download = cli.Get(shareUrl.substr(service_.origin().size()));
  ASSERT_TRUE(download);
  EXPECT_EQ(download->status, 200);
  EXPECT_TRUE(download->body == bytes) << "the download differs from the upload";
  EXPECT_EQ(download->get_header_value("Content-Disposition"),
            "attachment; filename=\"app-release.apk\"; filename*=UTF-8''app-release.apk");

  EXPECT_EQ(put(s.target, bytes), 409) << "an upload address takes one body";
}

TEST_F(ReleaseServiceTest, RequestsWithoutAnAcceptedKeyGet401AndAJsonReason) {
  const std::vector<std::pair<std::string, httplib::Headers>> credentials = {
      {"no header", {}},
      {"unknown key", {{"Authorization", "Bearer rs_test_key_7Hq3"}}},
      {"key without scheme", {{"Authorization", RunningService::kKey}}},
      {"other scheme", {{"Authorization", std::string("Basic ") + RunningService::kKey}}},
      {"key with one character more", {{"Authorization", std::string("Bearer ") + RunningService::kKey + "x"}}},
      // No key after the scheme (a client may not send the blank that would end the value).
      {"scheme without a key", {{"Authorization", "Bearer"}}},
  };
  const Signed s = signedUrl("app.apk", 4);
  ASSERT_EQ(put(s.target, "PK\x03\x04"), 200);
  auto cli = client();
  for (const auto& [what, headers] : credentials) {
    SCOPED_TRACE(what);
    const std::pair<std::string, httplib::Result> answers[] = {
        {"key check", cli.Get(kBase + "/apiKey/healthCheck", headers)},
        {"signed URL", cli.Post(kBase + "/apiKey/releaseSignedUrl", headers, R"({"fileName":"a.apk","fileSize":4})",
                                "application/json")},
        {"release",
         cli.Post(kBase + "/apiKey/release", headers, json{{"apkUrlUUID", s.id}}.dump(), "application/json")},
    };
    for (const auto& [request, res] : answers) {
      SCOPED_TRACE(request);
      ASSERT_TRUE(res);
      EXPECT_EQ(res->status, 401);
      EXPECT_EQ(res->get_header_value("Content-Type"), "application/json");
      EXPECT_TRUE(json::parse(res->body, nullptr, false).contains("error")) << res->body;
    }
  }
  EXPECT_EQ(cli.Get(kBase + "/apiKey/healthCheck", httplib::Headers{{"Authorization", "Bearer second-key"}})->status,
            200)
      << "every configured key is accepted";
}

TEST_F(ReleaseServiceTest, UploadAddressesWithABadSignatureGet403AndStoreNothing) {
  const Signed s = signedUrl("app.apk", 4);
  const Signed other = signedUrl("other.apk", 4);
  const std::string path = "/upload/" + s.id;
  const std::string query = s.target.substr(path.size());  // "?expires=E&signature=S"
  const std::string expires = query.substr(9, query.find('&') - 9);
  const std::string signature = query.substr(query.find("signature=") + 10);
  std::string flipped = signature;
  flipped[5] = flipped[5] == 'a' ? 'b' : 'a';
  const std::string otherQuery = other.target.substr(other.target.find('?'));

  const std::vector<std::pair<std::string, std::string>> targets = {
      {"one digit of the signature changed", path + "?expires=" + expires + "&signature=" + flipped},
      {"the expiry moved later",
       path + "?expires=" + std::to_string(std::stoll(expires) + 1) + "&signature=" + signature},
      {"another upload's signature", path + otherQuery},
      {"no signature", path + "?expires=" + expires},
      {"no expiry", path + "?signature=" + signature},
      {"no query", path},
      {"the signature given twice", s.target + "&signature=" + flipped},
      {"the signature in capitals", path + "?expires=" + expires + "&signature=" +
                                        [&] {
                                          std::string upper = signature;
                                          for (char& c : upper)
                                            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
                                          return upper;
                                        }()},
  };
  for (const auto& [what, target] : targets) {
    SCOPED_TRACE(what);
    EXPECT_EQ(put(target, "PK\x03\x04"), 403);
  }
  EXPECT_EQ(release(s.id).first, 409) << "nothing was stored";
  EXPECT_EQ(put(s.target, "PK\x03\x04"), 200) << "the genuine address still works";
}

TEST_F(ReleaseServiceTest, AnUploadAddressGets403OnceItHasExpired) {
  const Signed late = signedUrl("late.apk", 4);
  const Signed onTime = signedUrl("on-time.apk", 4);
  service_.setNow(RunningService::kStart + RunningService::kTtl + 1);
  EXPECT_EQ(put(late.target, "PK\x03\x04"), 403);
  EXPECT_EQ(release(late.id).first, 409);
  service_.setNow(RunningService::kStart + RunningService::kTtl);
  EXPECT_EQ(put(onTime.target, "PK\x03\x04"), 200) << "valid up to and including its expiry second";
}

TEST_F(ReleaseServiceTest, BodiesThatAreNotExactlyTheDeclaredBytesAreRefusedAndNotStored) {
  const std::string bytes = buildBytes(1000);
  const Signed s = signedUrl("app.apk", bytes.size());
  const auto request = [&](const std::string& length, const std::string& body,
                           const std::string& type = "application/octet-stream") {
    return "PUT " + s.target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: " + type + "\r\n" +
           "Content-Length: " + length + "\r\n\r\n" + body;
  };
  // A length that cannot be read is refused by the HTTP library itself (400)
  // in some releases, by the service (411) in others.
  const std::set<int> badLength = {400, 411};
  // libmicrohttpd before 0.9.74 answers no such length: it closes the connection.
  const std::set<int> notANumber = MHD_VERSION < 0x00097400 ? std::set<int>{0} : badLength;
  const std::vector<std::tuple<std::string, std::string, std::set<int>>> cases = {
      {"one byte short of the declared size", request("999", bytes.substr(0, 999)), {400}},
      {"one byte over the declared size", request("1001", bytes + "x"), {400}},
      // Dropped without an answer once the body deadline has passed.
      {"the body stalls before Content-Length bytes", request("1000", bytes.substr(0, 600)), {0}},
      {"Content-Length not a number", request("1e3", bytes), notANumber},
      {"Content-Length given twice", request("1000\r\nContent-Length: 1000", bytes), badLength},
      {"a multipart form instead of the bytes", request("1000", bytes, "multipart/form-data; boundary=x"), {415}},
      {"no Content-Length, chunked",
       "PUT " + s.target +
           " HTTP/1.1\r\nHost: 127.0.0.1\r\nTransfer-Encoding: chunked\r\n\r\n4\r\nPK\x03\x04\r\n0\r\n\r\n",
       {411}},
  };
  for (const auto& [what, raw, statuses] : cases) {
    SCOPED_TRACE(what);
    const int status = rawStatus(service_.port(), raw);
    EXPECT_TRUE(statuses.count(status)) << status;
    EXPECT_EQ(release(s.id).first, 409) << "nothing may be stored";
  }
  // The stalled body's part file goes as the service drops its connection,
  // which may come just after its client has seen the close.
  EXPECT_TRUE(emptiedWithin30s(service_.storage())) << "no part file is left behind";
  // The address is given back right after its part file goes; until then a
  // retry is told that the upload is arriving.
  int status = 0;
  for (const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
       (status = put(s.target, bytes)) == 409 && std::chrono::steady_clock::now() < giveUp;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(status, 200) << "a refused body leaves the address usable";
}

TEST_F(ReleaseServiceTest, SignedUrlRequestsWithBadFieldsAreRefused) {
  const std::vector<std::tuple<std::string, std::string, int>> cases = {
      {"not JSON", "fileName=app.apk", 400},
      {"an array", R"(["app.apk", 4])", 400},
      {"no fileName", R"({"fileSize":4})", 400},
      {"fileName a number", R"({"fileName":7,"fileSize":4})", 400},
      {"fileName climbing out", R"({"fileName":"../../etc/passwd","fileSize":4})", 400},
      {"fileName with a slash", R"({"fileName":"builds/app.apk","fileSize":4})", 400},
      {"fileName with a backslash", R"({"fileName":"builds\\app.apk","fileSize":4})", 400},
      {"fileName dot dot", R"({"fileName":"..","fileSize":4})", 400},
      {"fileName empty", R"({"fileName":"","fileSize":4})", 400},
      {"fileName with a NUL", R"({"fileName":"app.apk\u0000.txt","fileSize":4})", 400},
      {"fileName with a line feed", R"({"fileName":"app\n.apk","fileSize":4})", 400},
      {"fileName too long", R"({"fileName":")" + std::string(252, 'a') + R"(.apk","fileSize":4})", 400},
      {"no fileSize", R"({"fileName":"app.apk"})", 400},
      {"fileSize negative", R"({"fileName":"app.apk","fileSize":-1})", 400},
      {"fileSize a fraction", R"({"fileName":"app.apk","fileSize":4.5})", 400},
      {"fileSize a string", R"({"fileName":"app.apk","fileSize":"4"})", 400},
      {"fileSize over the limit", R"({"fileName":"app.apk","fileSize":1048577})", 413},
      {"a body over 64 KiB", R"({"fileName":"app.apk","fileSize":4,"pad":")" + std::string(70000, 'x') + "\"}", 413},
  };
  auto cli = client();
  for (const auto& [what, body, status] : cases) {
    SCOPED_TRACE(what);
    const auto res = cli.Post(kBase + "/apiKey/releaseSignedUrl", kAuth, body, "application/json");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, status);
    EXPECT_TRUE(json::parse(res->body, nullptr, false).contains("error")) << res->body;
  }
}

TEST_F(ReleaseServiceTest, ReleasesAreRefusedForUnknownOrUnfinishedUploads) {
  const Signed s = signedUrl("app.apk", 4);
  EXPECT_EQ(release(s.id).first, 409) << "not uploaded yet";
  EXPECT_EQ(release("00000000000000000000000000000000").first, 404);
  auto cli = client();
  EXPECT_EQ(cli.Post(kBase + "/apiKey/release", kAuth, R"({"apkUrlUUID":7})", "application/json")->status, 400);
  EXPECT_EQ(cli.Get("/s/00000000000000000000000000000000")->status, 404) << "unknown share URL";
  EXPECT_EQ(cli.Get("/s/..%2f..%2fetc%2fpasswd")->status, 404);
}

TEST_F(ReleaseServiceTest, ABodyLeftUnreadAfterAnEarlyAnswerIsNeverTakenForTheNextRequest) {
  const std::string body(10000, 'x');
  const std::string next = "GET " + kBase +
                           "/apiKey/healthCheck HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " +
                           RunningService::kKey + "\r\n\r\n";
  const std::vector<std::tuple<std::string, std::string, int>> cases = {
      {"an upload to an address without a signature",
       "PUT /upload/00000000000000000000000000000000 HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 10000\r\n\r\n",
       403},
      {"a signed-URL request with a wrong key",
       "POST " + kBase +
           "/apiKey/releaseSignedUrl HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer wrong\r\n"
           "Content-Type: application/json\r\nContent-Length: 10000\r\n\r\n",
       401},
  };
  for (const auto& [what, head, early] : cases) {
    SCOPED_TRACE(what);
    const std::vector<int> statuses = rawStatuses(service_.port(), head + body + next);
    ASSERT_FALSE(statuses.empty());
    EXPECT_EQ(statuses[0], early);
    // Either the connection ends after the early answer, or the next request is read as sent.
    if (statuses.size() > 1) {
      EXPECT_EQ(statuses, (std::vector<int>{early, 200}));
    }
  }
}

TEST_F(ReleaseServiceTest, AnswersToRequestsWithoutABodyKeepTheConnection) {
  const Signed s = signedUrl("app.apk", 4);
  const std::string key = std::string("Authorization: Bearer ") + RunningService::kKey + "\r\n";
  const std::string host = " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
  const std::string noBody = "Content-Length: 0\r\n";
  const std::vector<std::tuple<std::string, std::string, int>> cases = {
      {"a key check", "GET " + kBase + "/apiKey/healthCheck" + host + key, 200},
      {"a key check with a wrong key", "GET " + kBase + "/apiKey/healthCheck" + host + "Authorization: Bearer no\r\n",
       401},
      {"an unknown path", "GET /nowhere" + host, 404},
      {"an unknown share URL", "GET /s/00000000000000000000000000000000" + host, 404},
      {"a signed-URL request with a wrong key and an empty body",
       "POST " + kBase + "/apiKey/releaseSignedUrl" + host + noBody, 401},
      {"a signed-URL request with an empty body", "POST " + kBase + "/apiKey/releaseSignedUrl" + host + key + noBody,
       400},
      {"an upload with a wrong signature and an empty body",
       "PUT /upload/" + s.id + "?expires=1&signature=00" + host + noBody, 403},
  };
  const int sock = connectToLoopback(service_.port());
  ASSERT_GE(sock, 0);
  for (const auto& [what, head, status] : cases) {
    SCOPED_TRACE(what);
    const std::string request = head + "\r\n";
    ASSERT_EQ(::send(sock, request.data(), request.size(), 0), static_cast<ssize_t>(request.size()));
    const RawAnswer answer = readAnswer(sock);
    ASSERT_EQ(answer.status, status) << "each answer comes on the one kept connection";
    EXPECT_FALSE(answer.closes);
  }
  ::close(sock);
}

TEST_F(ReleaseServiceTest, AShareUrlAnswersARangeWithTheWholeFile) {
  const std::string bytes = buildBytes(5000);
  const Signed s = signedUrl("app.apk", bytes.size());
  ASSERT_EQ(put(s.target, bytes), 200);
  const std::string share = release(s.id).second.substr(service_.origin().size());
  auto cli = client();
  for (const std::string range : {"bytes=0-0", "bytes=99999999-", "bytes=10-20,30-40"}) {
    SCOPED_TRACE(range);
    const auto res = cli.Get(share, httplib::Headers{{"Range", range}});
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200) << "a 200 carries every byte, never a part";
    EXPECT_EQ(res->get_header_value("Content-Length"), std::to_string(bytes.size()));
    EXPECT_TRUE(res->body == bytes);
  }
}

TEST_F(ReleaseServiceTest, AShareUrlServesOnlyARegularFileOfTheStorageDirectory) {
  namespace fs = std::filesystem;
  const test_support::ScratchDirectory elsewhere("release-service-elsewhere");
  const fs::path secret = elsewhere.path() / "secret.txt";
  test_support::writeFile(secret, "not for the service's readers");
  // What someone with a hand in the storage directory puts where a released build was.
  const std::vector<std::pair<std::string, std::function<void(const fs::path&)>>> planted = {
      {"a symbolic link to a file outside", [&](const fs::path& at) { fs::create_symlink(secret, at); }},
      {"a FIFO no one writes to", [](const fs::path& at) { ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); }},
      {"a directory", [](const fs::path& at) { fs::create_directory(at); }},
  };
  auto cli = client();
  for (const auto& [what, plant] : planted) {
    SCOPED_TRACE(what);
    const Signed s = signedUrl("app.apk", 4);
    ASSERT_EQ(put(s.target, "PK\x03\x04"), 200);
    const std::string share = release(s.id).second.substr(service_.origin().size());
    fs::remove(service_.storage() / s.id);
    plant(service_.storage() / s.id);
    const auto res = cli.Get(share);
    ASSERT_TRUE(res) << httplib::to_string(res.error());
    EXPECT_EQ(res->status, 500);
    EXPECT_EQ(res->body.find("not for"), std::string::npos) << res->body;
  }
}

TEST_F(ReleaseServiceTest, TheLogHasOneLinePerRequestAndNeitherKeysNorSignatures) {
  const Signed s = signedUrl("app.apk", 4);
  put(s.target, "PK\x03\x04");
  const std::string shareUrl = release(s.id).second;
  auto cli = client();
  cli.Get(shareUrl.substr(service_.origin().size()));
  cli.Get(kBase + "/apiKey/healthCheck", httplib::Headers{{"Authorization", "Bearer wrong-key-Zz9"}});

  // A line is written once its answer has gone, so lines of quick requests may swap places.
  auto lines = service_.logLines(5);
  std::sort(lines.begin(), lines.end());
  const std::string share = shareUrl.substr(service_.origin().size());
  std::vector<std::string> expected = {
      "127.0.0.1 POST " + kBase + "/apiKey/releaseSignedUrl 200", "127.0.0.1 PUT /upload/" + s.id + " 200",
      "127.0.0.1 POST " + kBase + "/apiKey/release 200",          "127.0.0.1 GET " + share + " 200",
      "127.0.0.1 GET " + kBase + "/apiKey/healthCheck 401",
  };
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(lines, expected);
  const std::string signature = s.target.substr(s.target.find("signature=") + 10);
  for (const auto& line : lines) {
    SCOPED_TRACE(line);
    for (const std::string& secret : {std::string(RunningService::kKey), std::string("wrong-key-Zz9"), signature}) {
      EXPECT_EQ(line.find(secret), std::string::npos);
    }
  }
}

TEST(ReleaseServiceBasePathTest, TheApiLivesUnderTheConfiguredBasePath) {
  RunningService::Setup setup;
  setup.basePath = "/custom/v2";
  RunningService service(setup);
  httplib::Client cli("127.0.0.1", service.port());
  EXPECT_EQ(cli.Get("/custom/v2/apiKey/healthCheck", kAuth)->status, 200);
  EXPECT_EQ(cli.Get(kBase + "/apiKey/healthCheck", kAuth)->status, 404);
}

TEST(ReleaseServiceTlsTest, ServesHttpsWithTheGivenCertificate) {
  const test_support::TestCertificate cert;
  RunningService::Setup setup;
  setup.certFile = cert.certFile();
  setup.keyPemFile = cert.keyFile();
  RunningService service(setup);

  httplib::SSLClient cli("127.0.0.1", service.port());
  cli.set_ca_cert_path(setup.certFile.c_str());
  cli.enable_server_certificate_verification(true);
  const auto res = cli.Get(kBase + "/apiKey/healthCheck", kAuth);
  ASSERT_TRUE(res) << httplib::to_string(res.error());
  EXPECT_EQ(res->status, 200);
}

/// Connections that each send the start of a request at once, then one more
/// byte every 50 ms, the way a slow client holds a worker, until the service
/// closes them. Each has a thread of its own, so that one connection still
/// waiting to be accepted holds up none of the others; they connect 20 ms
/// apart, in the order the service will take them, rather than overflow its
/// short queue of connections not yet accepted.
class SlowClients {
 public:
  SlowClients(int port, const std::vector<std::string>& starts)
      : connected_(static_cast<std::ptrdiff_t>(starts.size())) {
    for (const auto& start : starts) {
      threads_.emplace_back([this, port, start] { dribble(port, start); });
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    connected_.wait();
  }
  ~SlowClients() {
    stop_ = true;
    for (auto& thread : threads_) thread.join();
  }

  /// How many connections the service has closed, once it has closed all or
  /// 30 s have passed (only against a hang: it closes them well before).
  size_t closedByTheService() {
    for (auto& thread : threads_) thread.join();
    threads_.clear();
    return closed_;
  }

 private:
  void dribble(int port, const std::string& start) {
    const int sock = connectToLoopback(port);
    connected_.count_down();
    EXPECT_GE(sock, 0);
    if (sock < 0) return;
    ::send(sock, start.data(), start.size(), 0);
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!stop_ && std::chrono::steady_clock::now() < giveUp) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      char answer[4096];
      const ssize_t read = ::recv(sock, answer, sizeof answer, MSG_DONTWAIT);
      const bool ended = read == 0 || (read < 0 && errno != EAGAIN && errno != EWOULDBLOCK) ||
                         (::send(sock, "a", 1, MSG_DONTWAIT) < 0 && errno != EAGAIN);
      if (ended) {
        ++closed_;
        break;
      }
    }
    ::close(sock);
  }

  std::latch connected_;
  std::atomic<bool> stop_{false};
  std::atomic<size_t> closed_{0};
  std::vector<std::thread> threads_;
};

/// The path and query of a new upload address for `size` bytes.
std::string uploadTarget(const RunningService& service, std::uint64_t size) {
  httplib::Client cli("127.0.0.1", service.port());
  const auto res = cli.Post(kBase + "/apiKey/releaseSignedUrl", kAuth,
                            json{{"fileName", "slow.apk"}, {"fileSize", size}}.dump(), "application/json");
  if (!res || res->status != 200) {
    ADD_FAILURE() << "no upload address";
    return "/";
  }
  return json::parse(res->body).at("url").get<std::string>().substr(service.origin().size());
}

/// A health check on a connection of its own.
struct HealthCheck {
  int status = 0;  ///< 0 when no answer came
  /// No answer came, neither sooner than `head` after the check began nor
  /// only at the client's own patience: the service may have cut the check
  /// off at its own head deadline, which a TLS handshake on a busy machine
  /// can outlast.
  bool mayHaveOutlastedItsDeadline = false;
};

HealthCheck healthCheck(const RunningService& service, bool tls, std::chrono::milliseconds head) {
  // Only against a hang: a working service answers within a second. A TLS
  // handshake waits under the connection time-out.
  const auto patience = std::chrono::seconds(20);
  const auto ask = [&](httplib::ClientImpl& cli) {
    cli.set_connection_timeout(patience);
    cli.set_read_timeout(patience);
    const auto res = cli.Get(kBase + "/apiKey/healthCheck", kAuth);
    return res ? res->status : 0;
  };
  const auto began = std::chrono::steady_clock::now();
  HealthCheck check;
  if (!tls) {
    httplib::ClientImpl cli("127.0.0.1", service.port());
    check.status = ask(cli);
  } else {
    httplib::SSLClient cli("127.0.0.1", service.port());
    cli.enable_server_certificate_verification(false);
    check.status = ask(cli);
  }
  const auto took = std::chrono::steady_clock::now() - began;
  check.mayHaveOutlastedItsDeadline = check.status == 0 && took >= head && took < patience;
  return check;
}

TEST(ReleaseServiceSlowClientTest, ClientsThatDribbleTheirRequestsAreDroppedAndOthersStillAnswered) {
  if (test_support::underEmulator()) {
    GTEST_SKIP() << "under qemu-user the health check's own TLS handshake takes longer than the 300 ms "
                    "that the service here gives every client";
  }
  const test_support::TestCertificate cert;
  // More slow clients than the service has threads.
  const size_t count = 12;
  const std::string host = " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
  struct Case {
    std::string what;
    bool tls;
    std::function<std::string(const RunningService&)> start;  ///< what each slow client sends at once
  };
  const Case cases[] = {
      {"a head without end", false,
       [&](const RunningService&) { return "GET " + kBase + "/apiKey/healthCheck" + host + "X-Slow: "; }},
      {"a JSON body", false,
       [&](const RunningService&) {
         return "POST " + kBase + "/apiKey/releaseSignedUrl" + host + "Authorization: Bearer " + RunningService::kKey +
                "\r\nContent-Type: application/json\r\nContent-Length: 60000\r\n\r\n{";
       }},
      {"an upload", false,
       [&](const RunningService& service) {
         return "PUT " + uploadTarget(service, 60000) + host + "Content-Length: 60000\r\n\r\nPK";
       }},
      // A TLS record header that announces 16 KiB of handshake.
      {"a TLS handshake", true, [](const RunningService&) { return std::string("\x16\x03\x01\x3f\xff", 5); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RunningService::Setup setup;
    setup.deadlines = {std::chrono::milliseconds(300), std::chrono::milliseconds(300)};
    if (c.tls) {
      setup.certFile = cert.certFile();
      setup.keyPemFile = cert.keyFile();
    }
    RunningService service(setup);
    // The check is subject to the same head deadline as the slow clients. One
    // it may have outlasted on its own proves nothing either way, so it is
    // made again behind new slow clients; every other failure counts. Only
    // against a hang: a service held up by slow clients fails every round.
    HealthCheck check;
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    do {
      std::vector<std::string> starts;
      for (size_t i = 0; i < count; ++i) starts.push_back(c.start(service));
      SlowClients slow(service.port(), starts);
      check = healthCheck(service, c.tls, setup.deadlines.head);
      EXPECT_EQ(slow.closedByTheService(), count);
    } while (check.mayHaveOutlastedItsDeadline && std::chrono::steady_clock::now() < giveUp);
    EXPECT_EQ(check.status, 200) << "a request behind the slow clients is answered";
  }
}

TEST(ReleaseServiceSlowClientTest, AnUploadThatKeepsItsPaceArrivesWholeLongAfterTheHeadDeadline) {
  RunningService::Setup setup;
  setup.deadlines = {std::chrono::milliseconds(200), std::chrono::seconds(5)};
  RunningService service(setup);
  const std::string bytes = buildBytes(10 * kBodyStep);
  const std::string target = uploadTarget(service, bytes.size());
  httplib::Client cli("127.0.0.1", service.port());
  // A step every 100 ms: about a second in all, five times the head deadline.
  const auto res = cli.Put(
      target, bytes.size(),
      [&](size_t offset, size_t length, httplib::DataSink& sink) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        return sink.write(bytes.data() + offset, std::min(length, kBodyStep));
      },
      "application/octet-stream");
  ASSERT_TRUE(res) << httplib::to_string(res.error());
  EXPECT_EQ(res->status, 200) << res->body;
}

TEST(ReleaseServiceSlowClientTest, RequestHeadsTrickledOnKeptConnectionsHoldNoOneElseUp) {
  RunningService::Setup setup;
  setup.deadlines.head = std::chrono::seconds(20);  // each head comes well within it
  RunningService service(setup);
  const std::string head = "GET " + kBase + "/apiKey/healthCheck HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  const size_t count = 12;
  std::atomic<bool> stop{false};
  std::atomic<size_t> answeredTwice{0};
  std::vector<std::thread> clients;
  for (size_t i = 0; i < count; ++i) {
    clients.emplace_back([&] {
      const int sock = connectToLoopback(service.port());
      // One byte every 5 ms, head after head on one kept connection, its answers counted as they come.
      std::string answers;
      bool counted = false;
      for (size_t at = 0; sock >= 0 && !stop; at = (at + 1) % head.size()) {
        if (::send(sock, &head[at], 1, 0) != 1) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        char buffer[4096];
        const ssize_t n = ::recv(sock, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n > 0) answers.append(buffer, static_cast<size_t>(n));
        const size_t first = answers.find("HTTP/1.1 ");
        if (!counted && first != std::string::npos && answers.find("HTTP/1.1 ", first + 1) != std::string::npos) {
          counted = true;
          ++answeredTwice;
        }
      }
      if (sock >= 0) ::close(sock);
    });
  }
  // Only against a hang: two heads take each client well under a second.
  for (int i = 0; i < 2000 && answeredTwice < count; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // drovix's key check gives up after 5 s.
  httplib::Client cli("127.0.0.1", service.port());
  cli.set_read_timeout(5, 0);
  const auto res = cli.Get(kBase + "/apiKey/healthCheck", kAuth);
  stop = true;
  for (auto& client : clients) client.join();
  EXPECT_EQ(answeredTwice, count) << "each trickling client is answered twice on its one connection";
  ASSERT_TRUE(res) << httplib::to_string(res.error());
  EXPECT_EQ(res->status, 200);
}

TEST(ReleaseServiceSlowClientTest, AnUploadTheServiceCutsOffIsFreeAgainByTheTimeItsClientSeesTheClose) {
  RunningService::Setup setup;
  setup.deadlines.bodyStep = std::chrono::milliseconds(100);
  RunningService service(setup);
  const std::string bytes = buildBytes(1000);
  // Were the upload given back only once the server has dropped the
  // connection, a retry would often, not always, come first: one in five, on
  // an idle machine. Forty rounds leave that no place to hide.
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE(round);
    const std::string head =
        "PUT " + uploadTarget(service, bytes.size()) + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 1000\r\n\r\n";
    const int sock = connectToLoopback(service.port());
    ASSERT_GE(sock, 0);
    const std::string start = head + bytes.substr(0, 600);
    ASSERT_EQ(::send(sock, start.data(), start.size(), 0), static_cast<ssize_t>(start.size()));
    char answer[256];
    EXPECT_EQ(::recv(sock, answer, sizeof answer, 0), 0) << "the stalled body is cut off without an answer";
    ::close(sock);
    EXPECT_EQ(rawStatus(service.port(), head + bytes), 200) << "the retry sent at once";
  }
}

TEST(ReleaseServiceVanishedClientTest, AnUploadWhoseClientHungUpMidBodyCanBeSentAgainAtOnce) {
  const test_support::TestCertificate cert;
  const std::string bytes = buildBytes(64 * 1024);
  struct Case {
    std::string what;
    bool tls;
    size_t sent;  ///< body bytes sent before the hang-up
    bool reset;   ///< ends with a reset rather than an orderly close
  };
  const Case cases[] = {
      {"half the body, then a close", false, bytes.size() / 2, false},
      {"the head alone, then a close", false, 0, false},
      {"half the body, then a reset", false, bytes.size() / 2, true},
      {"half the body over TLS, then a close", true, bytes.size() / 2, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RunningService::Setup setup;
    setup.deadlines.bodyStep = std::chrono::hours(1);  // only the hang-up can give the upload back
    if (c.tls) {
      setup.certFile = cert.certFile();
      setup.keyPemFile = cert.keyFile();
    }
    RunningService service(setup);
    const auto client = [&]() -> std::unique_ptr<httplib::ClientImpl> {
      if (!c.tls) return std::make_unique<httplib::ClientImpl>("127.0.0.1", service.port());
      auto cli = std::make_unique<httplib::SSLClient>("127.0.0.1", service.port());
      cli->enable_server_certificate_verification(false);
      return cli;
    };
    const auto asked =
        client()->Post(kBase + "/apiKey/releaseSignedUrl", kAuth,
                       json{{"fileName", "app.apk"}, {"fileSize", bytes.size()}}.dump(), "application/json");
    ASSERT_TRUE(asked && asked->status == 200);
    const std::string target = json::parse(asked->body).at("url").get<std::string>().substr(service.origin().size());
    const auto put = [&](size_t sent) {
      const auto res = client()->Put(
          target, bytes.size(),
          [&](size_t offset, size_t length, httplib::DataSink& sink) {
            if (offset >= sent) return false;
            return sink.write(bytes.data() + offset, std::min(length, sent - offset));
          },
          "application/octet-stream");
      return res ? res->status : 0;
    };
    if (c.tls) {
      EXPECT_EQ(put(bytes.size() / 2), 0);
    } else {
      const int sock = connectToLoopback(service.port());
      const std::string start = "PUT " + target +
                                " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " + std::to_string(bytes.size()) +
                                "\r\n\r\n" + bytes.substr(0, c.sent);
      if (c.reset) {
        ASSERT_EQ(::send(sock, start.data(), start.size(), 0), static_cast<ssize_t>(start.size()));
        const linger resetAtClose{1, 0};
        ::setsockopt(sock, SOL_SOCKET, SO_LINGER, &resetAtClose, sizeof resetAtClose);
      } else {
#if defined(__linux__)
        // The bytes are held back and go with the close, the way a client's
        // last write and its exit often arrive together.
        const int yes = 1;
        ::setsockopt(sock, IPPROTO_TCP, TCP_CORK, &yes, sizeof yes);
#endif
        ASSERT_EQ(::send(sock, start.data(), start.size(), 0), static_cast<ssize_t>(start.size()));
      }
      ::close(sock);
    }
    // The service learns of the hang-up a moment later; until then a retry is
    // told that the upload is arriving. Only against a hang: it learns at once.
    int status = 0;
    for (int i = 0; i < 300 && (status = put(bytes.size())) == 409; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_EQ(status, 200);
  }
}

}  // namespace
}  // namespace drovix::release_service::service_testing
