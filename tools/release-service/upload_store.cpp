#include "upload_store.h"

#include "random_token.h"

namespace drovix::release_service {
namespace {

constexpr std::string_view kPartSuffix = ".part";

bool isPartFileName(std::string_view name) {
  return name.size() > kPartSuffix.size() && name.substr(name.size() - kPartSuffix.size()) == kPartSuffix &&
         isRandomHex(name.substr(0, name.size() - kPartSuffix.size()), UploadStore::kIdBytes);
}

}  // namespace

UploadStore::UploadStore(std::filesystem::path dir) : dir_(std::move(dir)) {
  std::error_code ec;
  for (std::filesystem::directory_iterator it(dir_, ec), end; !ec && it != end; it.increment(ec)) {
    // The entry's own type: a symbolic link is not followed, so a link named
    // like a part file stays, and so does what it points to.
    std::error_code typeError, removeError;  // an entry that cannot go stays; the others still do
    if (isPartFileName(it->path().filename().string()) &&
        it->symlink_status(typeError).type() == std::filesystem::file_type::regular) {
      std::filesystem::remove(it->path(), removeError);
    }
  }
}

std::filesystem::path UploadStore::partPath(const std::string& id) const {
  return dir_ / (id + std::string(kPartSuffix));
}

std::string UploadStore::create(std::string fileName, std::uint64_t size, std::int64_t expires, std::int64_t now) {
  std::string id = randomHex(kIdBytes);
  std::lock_guard lock(mutex_);
  forgetExpired(now);
  entries_[id] = Entry{Upload{std::move(fileName), size}, State::kPending, "", false};
  expiry_.emplace(expires, id);
  return id;
}

// An address past its expiry is refused on the wire, so an upload that never
// came through it never will. One whose body is arriving is left to finish
// or fail; a stored one stays.
void UploadStore::forgetExpired(std::int64_t now) {
  while (!expiry_.empty() && expiry_.begin()->first < now) {
    const auto entry = entries_.find(expiry_.begin()->second);
    expiry_.erase(expiry_.begin());
    if (entry == entries_.end()) continue;
    if (entry->second.state == State::kPending) entries_.erase(entry);
    else if (entry->second.state == State::kReceiving) entry->second.expired = true;
  }
}

std::optional<UploadStore::Upload> UploadStore::find(const std::string& id) const {
  std::lock_guard lock(mutex_);
  const auto it = entries_.find(id);
  if (it == entries_.end()) return std::nullopt;
  return it->second.upload;
}

UploadStore::Claim UploadStore::claim(const std::string& id) {
  std::lock_guard lock(mutex_);
  const auto it = entries_.find(id);
  if (it == entries_.end()) return Claim::kUnknown;
  if (it->second.state == State::kReceiving) return Claim::kBusy;
  if (it->second.state == State::kStored) return Claim::kAlreadyStored;
  it->second.state = State::kReceiving;
  return Claim::kClaimed;
}

bool UploadStore::commit(const std::string& id) {
  std::error_code ec;
  std::filesystem::rename(partPath(id), dir_ / id, ec);
  if (ec) {
    abandon(id);
    return false;
  }
  std::lock_guard lock(mutex_);
  entries_.at(id).state = State::kStored;
  return true;
}

void UploadStore::abandon(const std::string& id) {
  std::error_code ec;
  std::filesystem::remove(partPath(id), ec);
  std::lock_guard lock(mutex_);
  const auto entry = entries_.find(id);
  if (entry->second.expired) entries_.erase(entry);
  else entry->second.state = State::kPending;
}

UploadStore::Release UploadStore::release(const std::string& id, std::string& token) {
  std::lock_guard lock(mutex_);
  const auto it = entries_.find(id);
  if (it == entries_.end()) return Release::kUnknown;
  Entry& entry = it->second;
  if (entry.state != State::kStored) return Release::kNotStored;
  if (entry.shareToken.empty()) {
    entry.shareToken = randomHex(kIdBytes);
    shared_[entry.shareToken] = id;
  }
  token = entry.shareToken;
  return Release::kReleased;
}

std::optional<UploadStore::Download> UploadStore::download(const std::string& token) const {
  std::lock_guard lock(mutex_);
  const auto it = shared_.find(token);
  if (it == shared_.end()) return std::nullopt;
  return Download{entries_.at(it->second).upload.fileName, dir_ / it->second};
}

size_t UploadStore::uploadCount() const {
  std::lock_guard lock(mutex_);
  return entries_.size();
}

}  // namespace drovix::release_service
