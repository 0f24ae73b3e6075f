#include "service/easy_handles.h"

#include <cassert>

namespace drovix {

namespace {

support::Mutex livePoolMutex;
EasyHandlePool* livePool GUARDED_BY(livePoolMutex) = nullptr;

}  // namespace

EasyHandlePool::EasyHandlePool() {
  curl_global_init(CURL_GLOBAL_DEFAULT);
  cache_ = std::make_unique<SessionCache>();
  support::MutexLock lock(livePoolMutex);
  assert(livePool == nullptr);
  livePool = this;
}

EasyHandlePool::~EasyHandlePool() {
  {
    support::MutexLock lock(livePoolMutex);
    livePool = nullptr;
  }
  support::MutexLock lock(mutex_);
  for (CURL* handle : handles_) curl_easy_cleanup(handle);
  if (out_ > 0) {
    (void)cache_.release();
    return;
  }
  cache_.reset();
  curl_global_cleanup();
}

CURL* takeEasyHandle() {
  support::MutexLock lock(livePoolMutex);
  if (livePool == nullptr) return curl_easy_init();
  EasyHandlePool& pool = *livePool;
  support::MutexLock poolLock(pool.mutex_);
  ++pool.out_;
  if (!pool.handles_.empty()) {
    CURL* handle = pool.handles_.back();
    pool.handles_.pop_back();
    return handle;
  }
  CURL* handle = curl_easy_init();
  curl_easy_setopt(handle, CURLOPT_SHARE, pool.cache_->get());
  return handle;
}

void giveBackEasyHandle(CURL* handle) {
  curl_easy_reset(handle);  // no callback of the last client's is left set; the share stays
  support::MutexLock lock(livePoolMutex);
  if (livePool == nullptr) {
    curl_easy_cleanup(handle);
    return;
  }
  EasyHandlePool& pool = *livePool;
  support::MutexLock poolLock(pool.mutex_);
  --pool.out_;
  pool.handles_.push_back(handle);
}

}  // namespace drovix
