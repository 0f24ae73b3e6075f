#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "base/error.h"
#include "base/read_only_file.h"

namespace drovix {

/// What one read gave: a count of bytes and, possibly, an error (end of file
/// is a count of 0 with no error).
struct ReadResult {
  std::int64_t count = 0;
  Status error;
};

/// A stream of bytes that a request body is read from.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  /// Reads up to `size` bytes into `buffer`.
  virtual ReadResult Read(char* buffer, std::size_t size) = 0;
  /// Starts again from the first byte, for a request that must be sent again.
  virtual Status Rewind() = 0;
};

/// Reads an open file (not owned).
class FileSource : public ByteSource {
 public:
  explicit FileSource(ReadOnlyFile& file) : file_(file) {}
  ReadResult Read(char* buffer, std::size_t size) override;
  Status Rewind() override { return file_.rewind(); }

 private:
  ReadOnlyFile& file_;
};

}  // namespace drovix
