#pragma once

#include <cstdint>

#include "base/progress_channel.h"
#include "service/byte_source.h"

namespace drovix {

/// Counts the bytes read from the build file during its upload and, when a
/// channel is given, offers the fraction read so far after every read
/// without ever waiting for a receiver.
struct progressReader : ByteSource {
  progressReader(ByteSource& reader, std::int64_t total, ProgressChannel* channel)
      : Reader(reader), total(total), progChan(channel) {}

  ReadResult Read(char* buffer, std::size_t size) override;
  /// Rewinds the file and starts counting again.
  Status Rewind() override;

  ByteSource& Reader;
  std::int64_t total;
  std::int64_t uploaded = 0;
  ProgressChannel* progChan;
};

}  // namespace drovix
