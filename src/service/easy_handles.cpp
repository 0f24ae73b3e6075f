#include "service/easy_handles.h"

#include <mutex>
#include <vector>

#include "service/session_cache.h"

namespace drovix {

namespace {

/// Never destroyed, like the session cache its handles use.
struct Kept {
  std::mutex mutex;
  std::vector<CURL*> handles;
};

Kept& kept() {
  static Kept* handles = new Kept;
  return *handles;
}

}  // namespace

CURL* takeEasyHandle() {
  {
    std::lock_guard lock(kept().mutex);
    if (!kept().handles.empty()) {
      CURL* handle = kept().handles.back();
      kept().handles.pop_back();
      return handle;
    }
  }
  CURLSH* cache = sessionCache();  // initialises libcurl before the first handle
  CURL* handle = curl_easy_init();
  curl_easy_setopt(handle, CURLOPT_SHARE, cache);
  return handle;
}

void giveBackEasyHandle(CURL* handle) {
  curl_easy_reset(handle);  // no callback of the last client's is left set; the share stays
  std::lock_guard lock(kept().mutex);
  kept().handles.push_back(handle);
}

}  // namespace drovix
