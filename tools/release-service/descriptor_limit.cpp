#include "descriptor_limit.h"

#include <sys/resource.h>

#include <algorithm>
#include <limits>

namespace drovix::release_service {

void raiseDescriptorLimit(size_t wanted) {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= wanted) return;
  // macOS refuses more than its kern.maxfilesperproc, and says no more than
  // that its hard limit is unlimited: 10240 (its OPEN_MAX) is tried after.
  for (const rlim_t tried : {static_cast<rlim_t>(wanted), static_cast<rlim_t>(10240)}) {
    rlimit raised = limit;
    raised.rlim_cur = std::min(tried, limit.rlim_max);
    if (raised.rlim_cur > limit.rlim_cur && ::setrlimit(RLIMIT_NOFILE, &raised) == 0) return;
  }
}

size_t descriptorLimit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return 256;  // the smallest default among the systems served
  if (limit.rlim_cur == RLIM_INFINITY) return std::numeric_limits<size_t>::max();
  return static_cast<size_t>(limit.rlim_cur);
}

}  // namespace drovix::release_service
