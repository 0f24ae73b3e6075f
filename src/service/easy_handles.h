#pragma once

#include <curl/curl.h>

#include <memory>
#include <vector>

#include "service/session_cache.h"
#include "support/mutex.h"

namespace drovix {

/// libcurl for the clients of one run: initialised while it lives, with a
/// session cache and the handles clients gave back. A handle keeps the
/// trusted certificates it loaded for its first TLS connection, so that the
/// key check's handle, given back, serves the upload without loading them
/// again (tens of milliseconds of CPU for a system's bundle). One lives in
/// main for the whole run, and clients take their handles from it; it must
/// outlive them. Only one lives at a time.
class EasyHandlePool {
 public:
  EasyHandlePool();
  /// Frees the handles given back and the cache, and ends libcurl's use;
  /// while a client still holds a handle (one the runtime let go when it
  /// would not stop), the cache and libcurl are left to it.
  ~EasyHandlePool();
  EasyHandlePool(const EasyHandlePool&) = delete;
  EasyHandlePool& operator=(const EasyHandlePool&) = delete;

 private:
  friend CURL* takeEasyHandle();
  friend void giveBackEasyHandle(CURL* handle);

  std::unique_ptr<SessionCache> cache_;
  support::Mutex mutex_;
  std::vector<CURL*> handles_ GUARDED_BY(mutex_);
  int out_ GUARDED_BY(mutex_) = 0;  ///< handles taken and not given back
};

/// A handle for a client: one an earlier client gave back, or a new one on
/// the pool's session cache; without a pool, a new handle of its own.
CURL* takeEasyHandle();

/// Gives `handle` back for the next client, or frees it when no pool lives;
/// it must no longer be in use.
void giveBackEasyHandle(CURL* handle);

}  // namespace drovix
