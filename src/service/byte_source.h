#pragma once

#include <cstddef>

#include "base/read_only_file.h"
#include "base/result.h"

namespace drovix {

/// A stream of bytes that a request body is read from.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  /// Reads up to `size` bytes into `buffer`: how many, 0 at the end.
  virtual Result<std::size_t> read(char* buffer, std::size_t size) = 0;
  /// Starts again from the first byte, for a request that must be sent again.
  virtual Status rewind() = 0;
};

/// Reads an open file (not owned).
class FileSource : public ByteSource {
 public:
  explicit FileSource(ReadOnlyFile& file) : file_(file) {}
  Result<std::size_t> read(char* buffer, std::size_t size) override;
  Status rewind() override;

 private:
  ReadOnlyFile& file_;
};

}  // namespace drovix
