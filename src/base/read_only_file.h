#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>

#include "base/error.h"

namespace drovix {

/// A regular file opened for reading only, closed when it goes out of scope.
/// Its failures read as the file layer's errors: "open <path>: ...".
class ReadOnlyFile {
 public:
  /// Opens `path`, which must name a regular file (through links or not). A
  /// pipe, a device or a socket is refused: its bytes can be read only once,
  /// so the build file check would take the upload's first bytes, and its
  /// size is no promise of what follows. A directory is let through, for its
  /// reads to fail as they always did.
  static std::variant<ReadOnlyFile, Error> open(const std::string& path);

  ReadOnlyFile(ReadOnlyFile&& other) noexcept : fd_(other.fd_), path_(std::move(other.path_)) { other.fd_ = -1; }
  ReadOnlyFile& operator=(ReadOnlyFile&&) = delete;
  ~ReadOnlyFile();

  /// Reads up to `size` bytes: the count (0 at the end), or the read error.
  std::variant<std::size_t, Error> read(char* buffer, std::size_t size);
  /// Size in bytes, as the open file says.
  std::variant<std::int64_t, Error> size() const;
  /// Back to the first byte.
  Status rewind();

 private:
  ReadOnlyFile(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}

  int fd_;
  std::string path_;
};

}  // namespace drovix
