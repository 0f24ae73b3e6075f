#pragma once

#include <filesystem>

#include "support/unique_fd.h"

namespace drovix::release_service {

/// A file being written from an incoming body, piece by piece, so that no
/// upload is ever held in memory whole. Created new (never over an existing
/// file or through a symbolic link), readable by its owner only.
class PartFile {
 public:
  explicit PartFile(const std::filesystem::path& path);
  ~PartFile();
  PartFile(const PartFile&) = delete;
  PartFile& operator=(const PartFile&) = delete;

  bool isOpen() const { return static_cast<bool>(fd_); }
  /// Appends `size` bytes; false when the disk refuses them.
  bool write(const char* data, size_t size);
  /// Flushes and closes; false when the bytes may not all have reached the disk.
  bool close();

 private:
  support::UniqueFd fd_;
};

}  // namespace drovix::release_service
