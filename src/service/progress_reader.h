#pragma once

#include <cstdint>

#include "base/progress_channel.h"
#include "service/byte_source.h"

namespace drovix {

/// Counts the bytes read from the build file during its upload and, when a
/// channel is given, offers the fraction read so far after every read
/// without ever waiting for a receiver.
class ProgressReader : public ByteSource {
 public:
  ProgressReader(ByteSource& source, std::int64_t total, ProgressChannel* channel)
      : source_(source), total_(total), channel_(channel) {}

  Result<std::size_t> read(char* buffer, std::size_t size) override;
  /// Rewinds the file and starts counting again.
  Status rewind() override;

  /// Bytes read so far.
  std::int64_t uploaded() const { return uploaded_; }

 private:
  ByteSource& source_;
  std::int64_t total_;
  std::int64_t uploaded_ = 0;
  ProgressChannel* channel_;
};

}  // namespace drovix
