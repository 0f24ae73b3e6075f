#include "part_file.h"

#include <fcntl.h>
#include <unistd.h>

#include "support/write_all.h"

namespace drovix::release_service {

PartFile::PartFile(const std::filesystem::path& path)
    : fd_(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600)) {}

PartFile::~PartFile() { close(); }

bool PartFile::write(const char* data, size_t size) { return support::writeAll(fd_.get(), {data, size}); }

bool PartFile::close() {
  if (!fd_) return false;
  const bool synced = ::fsync(fd_.get()) == 0;
  return fd_.close() && synced;
}

}  // namespace drovix::release_service
