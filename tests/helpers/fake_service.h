#pragma once

#include <httplib.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace drovix::test_support {

/// A request as the fake service received it.
struct RecordedRequest {
  std::string method;
  std::string path;    ///< without the query
  std::string target;  ///< path and query as sent
  httplib::Headers headers;
  std::string body;
  int clientPort = 0;  ///< one port, one connection

  /// The value of header `name`, or "<absent>".
  std::string header(const std::string& name) const;
};

/// A stand-in release service on 127.0.0.1 (HTTP, or HTTPS with a given
/// certificate) whose answers each test sets and which records every request.
/// By default it answers the four requests of a good upload.
class FakeReleaseService {
 public:
  using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

  /// Listens on a free loopback port; with `certFile` and `keyFile` it speaks HTTPS.
  explicit FakeReleaseService(const std::string& certFile = "", const std::string& keyFile = "");
  ~FakeReleaseService();

  /// Answers `method` requests to `path` with a fixed status and body.
  void answer(const std::string& method, const std::string& path, int status, std::string body);
  /// Answers `method` requests to `path` with `handler`.
  void answerWith(const std::string& method, const std::string& path, Handler handler);

  /// Makes the signed-URL request answer with `url` and `id`.
  void signUploadsTo(const std::string& url, const std::string& id = "i");

  std::vector<RecordedRequest> requests() const;
  int port() const { return port_; }
  /// The scheme, host and port, e.g. "http://127.0.0.1:41873".
  std::string origin() const { return origin_; }
  /// Where its API lives: the origin and kBasePath, the address a test build is given.
  std::string baseUrl() const { return origin_ + kBasePath; }

  static constexpr const char* kBasePath = "/api/v1/dx";
  static constexpr const char* kUploadPath = "/upload/build-1";
  static constexpr const char* kUploadQuery = "?X-Signature=s3cr3t-signature&X-Expires=600";
  static constexpr const char* kShareUrl = "https://share.drovix.test/r/build-1";

 private:
  void handle(const httplib::Request& request, httplib::Response& response);

  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  int port_ = 0;
  std::string origin_;
  mutable std::mutex mutex_;
  std::map<std::string, Handler> handlers_;  // "METHOD path"
  std::vector<RecordedRequest> requests_;
};

}  // namespace drovix::test_support
