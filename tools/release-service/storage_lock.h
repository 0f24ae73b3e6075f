#pragma once

#include <filesystem>

#include "base/result.h"
#include "support/unique_fd.h"

namespace drovix::release_service {

/// The claim of one service on its storage directory, held for as long as
/// the service runs: a second service on the same directory would take the
/// first one's part files for leftovers and remove them mid-upload.
class StorageLock {
 public:
  /// The lock file's name inside the storage directory.
  static constexpr const char* kFileName = ".drovix-release-service.lock";

  /// Takes the lock without waiting; fails with a one-line reason when
  /// another service holds it or the lock file cannot be opened.
  static Result<StorageLock> take(const std::filesystem::path& dir);

 private:
  explicit StorageLock(support::UniqueFd file) : file_(std::move(file)) {}

  /// The lock lasts as long as this descriptor stays open.
  support::UniqueFd file_;
};

}  // namespace drovix::release_service
