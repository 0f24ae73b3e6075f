#pragma once

#include <curl/curl.h>

#include <mutex>

namespace drovix {

/// TLS sessions and resolved names shared by the handles that use it: each
/// request has a connection of its own, and each after the first resumes the
/// first one's TLS session instead of a full handshake and looks no name up
/// again. It must outlive every handle set to use it.
class SessionCache {
 public:
  SessionCache();
  ~SessionCache();
  SessionCache(const SessionCache&) = delete;
  SessionCache& operator=(const SessionCache&) = delete;

  CURLSH* get() const { return share_; }

 private:
  static void lock(CURL* handle, curl_lock_data data, curl_lock_access access, void* self);
  static void unlock(CURL* handle, curl_lock_data data, void* self);

  CURLSH* share_;
  /// libcurl locks and unlocks them through the callbacks, one per kind of data.
  std::mutex mutexes_[CURL_LOCK_DATA_LAST];
};

}  // namespace drovix
