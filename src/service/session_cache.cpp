#include "service/connection_pool.h"

#include <mutex>

namespace drovix {

namespace {

class SharedPool {
 public:
  SharedPool() : share_(curl_share_init()) {
    curl_share_setopt(share_, CURLSHOPT_LOCKFUNC, &SharedPool::lock);
    curl_share_setopt(share_, CURLSHOPT_UNLOCKFUNC, &SharedPool::unlock);
    curl_share_setopt(share_, CURLSHOPT_USERDATA, this);
    curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
    curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
    curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
  }
  CURLSH* get() const { return share_; }

 private:
  static void lock(CURL* /*handle*/, curl_lock_data data, curl_lock_access /*access*/, void* self) {
    static_cast<SharedPool*>(self)->mutexes_[data].lock();
  }
  static void unlock(CURL* /*handle*/, curl_lock_data data, void* self) {
    static_cast<SharedPool*>(self)->mutexes_[data].unlock();
  }

  CURLSH* share_;
  std::mutex mutexes_[CURL_LOCK_DATA_LAST];
};

}  // namespace

CURLSH* connectionPool() {
  // Never destroyed: a client may still be working on another thread while
  // the process ends.
  static SharedPool* pool = [] {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    return new SharedPool;
  }();
  return pool->get();
}

}  // namespace drovix
