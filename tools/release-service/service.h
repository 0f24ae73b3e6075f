#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "api_keys.h"
#include "http_exchange.h"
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

/// The release service's HTTP API:
///   GET  <base>/apiKey/healthCheck        accepts a key (200) or not (401)
///   POST <base>/apiKey/releaseSignedUrl   {"fileName","fileSize"} -> {"url","id"}
///   PUT  /upload/<id>?expires=&signature= the build's bytes, streamed to disk
///   POST <base>/apiKey/release            {"apkUrlUUID"} -> {"data":{"url"}}
///   GET  /s/<token>                       the released build, named as uploaded
/// Every refusal is a JSON object {"error": reason}.
class ReleaseService {
 public:
  ReleaseService(ServiceSettings settings, ApiKeys keys, UploadStore& store, UrlSigner signer);

  /// Answers a request from its head, or gives the reader of its body. Safe
  /// to call from several threads at once.
  Handling handle(const Request& request);

 private:
  class JsonBody;
  class UploadBody;

  Handling get(const Request& request);
  Handling post(const Request& request);
  Handling put(const Request& request);

  Answer signedUrl(const std::string& body);
  Answer release(const std::string& body);
  Answer share(const std::string& token);

  bool authorized(const Request& request) const;
  std::int64_t now() const;

  ServiceSettings settings_;
  ApiKeys keys_;
  UploadStore& store_;
  UrlSigner signer_;
};

}  // namespace drovix::release_service
