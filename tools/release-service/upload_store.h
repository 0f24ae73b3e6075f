#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace drovix::release_service {

/// The uploads the service knows of, and where their bytes live: each upload
/// is stored in the storage directory under its random id (never under the
/// name its uploader gave), first as "<id>.part" while it arrives.
class UploadStore {
 public:
  /// Ids and share tokens are this many random bytes, as lower-case hex.
  static constexpr size_t kIdBytes = 16;

  struct Upload {
    std::string fileName;
    std::uint64_t size = 0;  ///< as declared when the upload address was asked for
  };
  enum class Claim { kClaimed, kUnknown, kBusy, kAlreadyStored };
  enum class Release { kReleased, kUnknown, kNotStored };

  /// Uses `dir`, which must exist. Part files left there by a service that
  /// was killed mid-upload are removed: no record of them survived it. Only
  /// regular files with the names of its part files are removed; whatever
  /// else the directory holds is the user's.
  explicit UploadStore(std::filesystem::path dir);

  /// Records a new upload that is still to arrive, whose address is valid up
  /// to and including second `expires`; returns its id. Addresses that have
  /// expired by `now` and were never used are forgotten first, so the store
  /// keeps no more of them than were handed out within one validity.
  std::string create(std::string fileName, std::uint64_t size, std::int64_t expires, std::int64_t now);
  std::optional<Upload> find(const std::string& id) const;

  /// Reserves upload `id` for one incoming body, so that two bodies never
  /// write the same file.
  Claim claim(const std::string& id);
  /// Where the claimed upload's bytes are written while they arrive.
  std::filesystem::path partPath(const std::string& id) const;
  /// Makes the complete part file the upload's stored file; false if it cannot be moved.
  bool commit(const std::string& id);
  /// Drops the part file of a body that did not arrive whole; the upload can
  /// be sent again, or is forgotten when its address expired meanwhile.
  void abandon(const std::string& id);

  /// Gives a stored upload its share token (the same one every time).
  Release release(const std::string& id, std::string& token);

  struct Download {
    std::string fileName;
    std::filesystem::path path;
  };
  /// The stored file behind a share token.
  std::optional<Download> download(const std::string& token) const;

  /// How many uploads the store keeps, arrived or not.
  size_t uploadCount() const;

 private:
  enum class State { kPending, kReceiving, kStored };
  struct Entry {
    Upload upload;
    State state = State::kPending;
    std::string shareToken;
    bool expired = false;  ///< its address expired while its body was arriving
  };

  void forgetExpired(std::int64_t now);

  std::filesystem::path dir_;
  mutable std::mutex mutex_;
  std::map<std::string, Entry> entries_;             // by upload id
  std::map<std::string, std::string> shared_;        // share token -> upload id
  std::multimap<std::int64_t, std::string> expiry_;  // expiry second -> id, of addresses not yet expired
};

}  // namespace drovix::release_service
