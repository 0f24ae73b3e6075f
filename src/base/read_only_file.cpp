#include "base/read_only_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/file_error.h"

namespace drovix {

Result<ReadOnlyFile> ReadOnlyFile::open(const std::string& path) {
  // A path with a NUL byte would name another file once passed to the system.
  if (path.find('\0') != std::string::npos) return fileError("open", path, EINVAL);
  // Non-blocking, so that a FIFO without a writer cannot stall the open; not
  // the controlling terminal, should the path name one.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return fileError("open", path, errno);
  ReadOnlyFile file(fd, path);  // closes the descriptor on each refusal below
  // The open descriptor is asked, not the path, which may name another file by now.
  struct stat info {};
  if (::fstat(fd, &info) != 0) return fileError("stat", path, errno);
  if (!S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode)) return fileError("open", path, "not a regular file");
  file.opened_ = identityOf(info);
  // Reads wait again as they always did: some file systems (FUSE) hand the
  // flag to their server, which may then answer "try again".
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) return fileError("open", path, errno);
  return file;
}

Result<std::size_t> ReadOnlyFile::read(char* buffer, std::size_t size) {
  ssize_t n;
  do {
    n = ::read(fd_.get(), buffer, size);
  } while (n < 0 && errno == EINTR);
  if (n < 0) return fileError("read", path_, errno);
  return static_cast<std::size_t>(n);
}

FileIdentity ReadOnlyFile::identityOf(const struct stat& info) {
  const auto nanoseconds = [](const timespec& t) { return std::int64_t{t.tv_sec} * 1'000'000'000 + t.tv_nsec; };
#ifdef __APPLE__
  const timespec modified = info.st_mtimespec;
#else
  const timespec modified = info.st_mtim;
#endif
  return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino), info.st_size,
          nanoseconds(modified)};
}

Result<bool> ReadOnlyFile::changedSinceOpen() const {
  struct stat info {};
  if (::fstat(fd_.get(), &info) != 0) return fileError("stat", path_, errno);
  // The device and inode of an open descriptor never change: only the contents' marks can.
  return identityOf(info) != opened_;
}

Result<std::int64_t> ReadOnlyFile::sizeNow() const {
  struct stat info {};
  if (::fstat(fd_.get(), &info) != 0) return fileError("stat", path_, errno);
  return std::int64_t{info.st_size};
}

Result<bool> ReadOnlyFile::isStill(const CheckedFile& checked) const {
  if (opened_ != checked.identity) return false;
  std::string first(checked.firstBytes.size(), '\0');
  std::size_t got = 0;
  while (got < first.size()) {
    const ssize_t n = ::pread(fd_.get(), first.data() + got, first.size() - got, static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fileError("read", path_, errno);
    if (n == 0) return false;
    got += static_cast<std::size_t>(n);
  }
  return first == checked.firstBytes;
}

Status ReadOnlyFile::rewind() {
  if (::lseek(fd_.get(), 0, SEEK_SET) < 0) return fileError("seek", path_, errno);
  return {};
}

}  // namespace drovix
