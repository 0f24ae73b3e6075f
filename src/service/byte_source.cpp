#include "service/byte_source.h"

#include <unistd.h>

#include <cerrno>

#include "base/file_error.h"

namespace drovix {

ReadResult FileSource::Read(char* buffer, std::size_t size) {
  ssize_t n;
  do {
    n = ::read(fd_, buffer, size);
  } while (n < 0 && errno == EINTR);
  if (n < 0) return {0, fileError("read", path_, errno)};
  return {n, std::nullopt};
}

Status FileSource::Rewind() {
  if (::lseek(fd_, 0, SEEK_SET) < 0) return fileError("seek", path_, errno);
  return std::nullopt;
}

}  // namespace drovix
