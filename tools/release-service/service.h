#pragma once

#include <httplib.h>

#include <cstdint>
#include <functional>
#include <string>

#include "api_keys.h"
#include "upload_store.h"
#include "url_signer.h"

namespace drovix::release_service {

struct ServiceSettings {
  std::string basePath = "/api/v1/dx";  ///< no trailing slash
  std::string publicUrl;                ///< scheme, host and port put before upload and share paths
  std::int64_t urlTtlSeconds = 900;
  std::uint64_t maxFileSize = std::uint64_t{2} << 30;
  std::function<std::int64_t()> now;  ///< seconds since the epoch; the system clock when empty
};

/// The release service's HTTP API, on an httplib server:
///   GET  <base>/apiKey/healthCheck        accepts a key (200) or not (401)
///   POST <base>/apiKey/releaseSignedUrl   {"fileName","fileSize"} -> {"url","id"}
///   PUT  /upload/<id>?expires=&signature= the build's bytes, streamed to disk
///   POST <base>/apiKey/release            {"apkUrlUUID"} -> {"data":{"url"}}
///   GET  /s/<token>                       the released build, named as uploaded
/// Every refusal is a JSON object {"error": reason}.
class ReleaseService {
 public:
  ReleaseService(ServiceSettings settings, ApiKeys keys, UploadStore& store, UrlSigner signer);

  /// Routes `server`'s requests here and writes one `log` line per request.
  /// The service must outlive the server.
  void mount(httplib::Server& server, std::function<void(const std::string&)> log);

 private:
  void get(const httplib::Request& request, httplib::Response& response);
  void post(const httplib::Request& request, httplib::Response& response, const httplib::ContentReader& reader);
  void put(const httplib::Request& request, httplib::Response& response, const httplib::ContentReader& reader);

  void signedUrl(const std::string& body, httplib::Response& response);
  void release(const std::string& body, httplib::Response& response);
  void share(const std::string& token, httplib::Response& response);

  bool authorized(const httplib::Request& request, httplib::Response& response) const;
  std::int64_t now() const;

  ServiceSettings settings_;
  ApiKeys keys_;
  UploadStore& store_;
  UrlSigner signer_;
};

}  // namespace drovix::release_service
