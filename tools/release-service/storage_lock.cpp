#include "storage_lock.h"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>

#include "support/errno_text.h"

namespace drovix::release_service {

// flock() rather than a POSIX record lock: the lock belongs to this open
// file, so no other descriptor of the same file, opened and closed anywhere
// in the process, can drop it unnoticed. The file is never removed: a
// service waiting to lock a file that is unlinked after would hold a lock no
// one else sees.
Result<StorageLock> StorageLock::take(const std::filesystem::path& dir) {
  const std::filesystem::path path = dir / kFileName;
  support::UniqueFd file(::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!file) return Error("cannot open " + path.string() + ": " + support::errnoText(errno));
  while (::flock(file.get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    if (errno == EWOULDBLOCK) return Error("another release service is using the storage directory " + dir.string());
    return Error("cannot lock " + path.string() + ": " + support::errnoText(errno));
  }
  return StorageLock(std::move(file));
}

}  // namespace drovix::release_service
