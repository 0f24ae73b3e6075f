#include "service/session_cache.h"

namespace drovix {

SessionCache::SessionCache() : share_(curl_share_init()) {
  curl_share_setopt(share_, CURLSHOPT_LOCKFUNC, &SessionCache::lock);
  curl_share_setopt(share_, CURLSHOPT_UNLOCKFUNC, &SessionCache::unlock);
  curl_share_setopt(share_, CURLSHOPT_USERDATA, this);
  curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
  curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
}

SessionCache::~SessionCache() { curl_share_cleanup(share_); }

void SessionCache::lock(CURL* /*handle*/, curl_lock_data data, curl_lock_access /*access*/, void* self) {
  static_cast<SessionCache*>(self)->mutexes_[data].lock();
}

void SessionCache::unlock(CURL* /*handle*/, curl_lock_data data, void* self) {
  static_cast<SessionCache*>(self)->mutexes_[data].unlock();
}

}  // namespace drovix
