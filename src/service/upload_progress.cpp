#include "service/upload_progress.h"

namespace drovix {

double uploadedFraction(std::int64_t done, std::int64_t total) {
  if (done >= total) return 1.0;
  return static_cast<double>(done) / static_cast<double>(total);
}

}  // namespace drovix
