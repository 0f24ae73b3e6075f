#include "service/session_cache.h"

#include <mutex>

namespace drovix {

namespace {

class SharedCache {
 public:
  SharedCache() : share_(curl_share_init()) {
    curl_share_setopt(share_, CURLSHOPT_LOCKFUNC, &SharedCache::lock);
    curl_share_setopt(share_, CURLSHOPT_UNLOCKFUNC, &SharedCache::unlock);
    curl_share_setopt(share_, CURLSHOPT_USERDATA, this);
    curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
    curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
  }
  CURLSH* get() const { return share_; }

 private:
  static void lock(CURL* /*handle*/, curl_lock_data data, curl_lock_access /*access*/, void* self) {
    static_cast<SharedCache*>(self)->mutexes_[data].lock();
  }
  static void unlock(CURL* /*handle*/, curl_lock_data data, void* self) {
    static_cast<SharedCache*>(self)->mutexes_[data].unlock();
  }

  CURLSH* share_;
  std::mutex mutexes_[CURL_LOCK_DATA_LAST];
};

}  // namespace

CURLSH* sessionCache() {
  // Never destroyed: a client may still be working on another thread while
  // the process ends.
  static SharedCache* pool = [] {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    return new SharedCache;
  }();
  return pool->get();
}

}  // namespace drovix
