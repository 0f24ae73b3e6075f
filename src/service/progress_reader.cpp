#include "service/progress_reader.h"

namespace drovix {

Result<std::size_t> ProgressReader::read(char* buffer, std::size_t size) {
  Result<std::size_t> got = source_.read(buffer, size);
  if (!got.ok() || *got == 0) return got;
  uploaded_ += static_cast<std::int64_t>(*got);
  if (channel_ == nullptr) return got;
  double fraction = static_cast<double>(uploaded_) / static_cast<double>(total_);
  if (fraction > 1) fraction = 1.0;  // also a file that grew, or total 0
  channel_->tryOffer(fraction);
  return got;
}

Status ProgressReader::rewind() {
  uploaded_ = 0;
  return source_.rewind();
}

}  // namespace drovix
