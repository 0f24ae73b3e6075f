#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "base/result.h"
#include "support/unique_fd.h"

struct stat;

namespace drovix {

/// Which file an open descriptor reads, whatever path led to it, and its
/// contents as far as the system tells without reading them. A file
/// removed leaves its number free for the next one made: its size and
/// modification time tell the two apart.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::int64_t size = 0;
  std::int64_t modifiedNs = 0;
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

/// What a check accepted: which file it read and the bytes it began with.
/// A path can name another file by the time it is opened again (a link
/// re-pointed, a file renamed over it); this tells whether it still names
/// the one accepted, unchanged.
struct CheckedFile {
  FileIdentity identity;
  std::string firstBytes;
};

/// A regular file opened for reading only, closed when it goes out of scope.
/// Its failures read as the file layer's errors: "open <path>: ...".
class ReadOnlyFile {
 public:
  /// Opens `path`, which must name a regular file (through links or not). A
  /// pipe, a device or a socket is refused: its bytes can be read only once,
  /// so the build file check would take the upload's first bytes, and its
  /// size is no promise of what follows. A directory is let through, for its
  /// reads to fail as they always did.
  static Result<ReadOnlyFile> open(const std::string& path);

  ReadOnlyFile(ReadOnlyFile&&) noexcept = default;
  ReadOnlyFile& operator=(ReadOnlyFile&&) = delete;

  /// Reads up to `size` bytes: the count (0 at the end), or the read error.
  Result<std::size_t> read(char* buffer, std::size_t size);
  /// Size in bytes when it was opened: the length an upload declares, and the
  /// one changedSinceOpen() holds the file to.
  std::int64_t size() const { return opened_.size; }
  /// Back to the first byte.
  Status rewind();
  /// Whether the file's contents are no longer as they were when opened, as
  /// far as the system tells without reading them: its size or its
  /// modification time differs. A write moves the modification time; a
  /// rename, a new link, an unlink or new permissions move only the change
  /// time, and change no byte. A write through a shared memory mapping may
  /// move neither for a while (until the system writes the page back), so
  /// it can go unseen.
  Result<bool> changedSinceOpen() const;
  /// Size in bytes now.
  Result<std::int64_t> sizeNow() const;
  FileIdentity identity() const { return opened_; }
  /// Whether this is the file `checked` was made of, unchanged since, and
  /// still begins with the bytes it held then; the read position does not move.
  Result<bool> isStill(const CheckedFile& checked) const;
  const std::string& path() const { return path_; }

 private:
  static FileIdentity identityOf(const struct stat& info);

  ReadOnlyFile(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}

  support::UniqueFd fd_;  // a failure to close a file only read is of no interest
  std::string path_;
  FileIdentity opened_;  ///< as it was when opened
};

}  // namespace drovix
