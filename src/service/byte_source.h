#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "base/error.h"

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

/// Reads an open file descriptor (not owned) named `path` in error texts.
class FileSource : public ByteSource {
 public:
  FileSource(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  ReadResult Read(char* buffer, std::size_t size) override;
  Status Rewind() override;

 private:
  int fd_;
  std::string path_;
};

}  // namespace drovix
