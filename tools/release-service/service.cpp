#include "service.h"

#include <charconv>
#include <chrono>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>

#include "file_name.h"
#include "part_file.h"
#include "random_token.h"

namespace drovix::release_service {
namespace {

using nlohmann::json;

constexpr size_t kMaxJsonBody = 64 * 1024;
constexpr std::string_view kUploadPrefix = "/upload/";
constexpr std::string_view kSharePrefix = "/s/";

Answer reply(int status, const json& body) { return Answer{status, {}, "application/json", body.dump(), {}}; }

Answer fail(int status, const std::string& reason) { return reply(status, json{{"error", reason}}); }

/// Ids and tokens are as the store makes them; anything else is unknown.
bool isToken(std::string_view text) { return isRandomHex(text, UploadStore::kIdBytes); }

/// A plain decimal number of at most 18 digits (no sign, no blanks).
std::optional<std::uint64_t> decimal(std::string_view text) {
  std::uint64_t value = 0;
  if (text.empty() || text.size() > 18) return std::nullopt;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

/// The value of a header given exactly once.
std::optional<std::string> singleHeader(const Request& request, std::string_view name) {
  if (request.headerCount(name) != 1) return std::nullopt;
  return request.header(name);
}

/// The value of a query parameter given exactly once.
std::optional<std::string> singleParam(const Request& request, std::string_view name) {
  if (request.paramCount(name) != 1) return std::nullopt;
  return request.param(name);
}

Answer unauthorized() {
  Answer answer = fail(401, "invalid or missing API key");
  answer.headers.push_back({"WWW-Authenticate", "Bearer"});
  return answer;
}

bool isMultipart(const Request& request) { return request.header("Content-Type").rfind("multipart/form-data", 0) == 0; }

}  // namespace

/// A small JSON body, read whole into memory, then answered by `answer`.
class ReleaseService::JsonBody final : public BodyReader {
 public:
  explicit JsonBody(std::function<Answer(const std::string&)> answer) : answer_(std::move(answer)) {}

  /// A chunked body gives no length first: it is cut off where it passes the limit.
  bool take(std::string_view piece) override {
    if (body_.size() + piece.size() > kMaxJsonBody) return false;
    body_.append(piece);
    return true;
  }
  Answer finish() override { return answer_(body_); }

 private:
  std::function<Answer(const std::string&)> answer_;
  std::string body_;
};

/// An upload's bytes, written to its part file as they come. An upload that
/// does not arrive whole is dropped, and its address can be used again.
class ReleaseService::UploadBody final : public BodyReader {
 public:
  UploadBody(UploadStore& store, std::string id, std::uint64_t size)
      : store_(store), id_(std::move(id)), size_(size), part_(store.partPath(id_)) {}
  ~UploadBody() override {
    if (!done_) store_.abandon(id_);
  }

  bool isOpen() const { return part_.isOpen(); }

  /// A piece the disk refuses fails the upload; the rest of the body is
  /// still read, so that the client gets its answer.
  bool take(std::string_view piece) override {
    std::lock_guard lock(mutex_);
    if (done_) return false;
    if (!writeFailed_) writeFailed_ = !part_.write(piece.data(), piece.size());
    received_ += piece.size();
    return true;
  }

  Answer finish() override {
    std::lock_guard lock(mutex_);
    if (done_) return fail(500, "the upload cannot be stored");
    done_ = true;
    const bool closed = part_.close();
    if (writeFailed_ || !closed || received_ != size_) {
      store_.abandon(id_);
      return fail(500, "the upload cannot be stored");
    }
    if (!store_.commit(id_)) return fail(500, "the upload cannot be stored");
    return reply(200, json{{"id", id_}, {"size", received_}});
  }

  /// The part file goes now; the descriptor still open on it writes nowhere.
  void giveUp() override {
    std::lock_guard lock(mutex_);
    if (done_) return;
    done_ = true;
    store_.abandon(id_);
  }

 private:
  UploadStore& store_;
  std::string id_;
  std::uint64_t size_;
  PartFile part_;
  std::uint64_t received_ = 0;
  bool writeFailed_ = false;
  std::mutex mutex_;
  bool done_ = false;  ///< the upload is stored, or given back
};

ReleaseService::ReleaseService(ServiceSettings settings, ApiKeys keys, UploadStore& store, UrlSigner signer)
    : settings_(std::move(settings)), keys_(std::move(keys)), store_(store), signer_(std::move(signer)) {}

Handling ReleaseService::handle(const Request& request) {
  if (request.method == "GET") return get(request);
  if (request.method == "POST") return post(request);
  if (request.method == "PUT") return put(request);
  return fail(404, "not found");
}

std::int64_t ReleaseService::now() const {
  if (settings_.now) return settings_.now();
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

bool ReleaseService::authorized(const Request& request) const {
  const auto header = singleHeader(request, "Authorization");
  return header && keys_.acceptsAuthorization(*header);
}

Handling ReleaseService::get(const Request& request) {
  const std::string_view path = request.path;
  if (path == settings_.basePath + "/apiKey/healthCheck") {
    if (!authorized(request)) return unauthorized();
    return reply(200, json{{"status", "ok"}});
  }
  if (path.substr(0, kSharePrefix.size()) == kSharePrefix) return share(std::string(path.substr(kSharePrefix.size())));
  return fail(404, "not found");
}

Handling ReleaseService::post(const Request& request) {
  const bool isSignedUrl = request.path == settings_.basePath + "/apiKey/releaseSignedUrl";
  const bool isRelease = request.path == settings_.basePath + "/apiKey/release";
  if (!isSignedUrl && !isRelease) return fail(404, "not found");
  if (!authorized(request)) return unauthorized();
  if (isMultipart(request)) return fail(415, "the body must be JSON");
  if (const auto length = decimal(request.header("Content-Length")); length && *length > kMaxJsonBody) {
    return fail(413, "the body is too large");
  }
  if (isSignedUrl) return std::make_unique<JsonBody>([this](const std::string& body) { return signedUrl(body); });
  return std::make_unique<JsonBody>([this](const std::string& body) { return release(body); });
}

Answer ReleaseService::signedUrl(const std::string& body) {
  const json request = json::parse(body, nullptr, false);
  if (!request.is_object()) return fail(400, "the body must be a JSON object");
  const auto name = request.find("fileName");
  if (name == request.end() || !name->is_string()) return fail(400, "fileName must be a string");
  const std::string fileName = name->get<std::string>();
  if (Status named = checkFileName(fileName); !named.ok()) return fail(400, named.error().message());
  const auto size = request.find("fileSize");
  if (size == request.end() || !size->is_number_unsigned()) {
    return fail(400, "fileSize must be a whole number of bytes");
  }
  const std::uint64_t fileSize = size->get<std::uint64_t>();
  if (fileSize > settings_.maxFileSize) {
    return fail(413, "fileSize is over the limit of " + std::to_string(settings_.maxFileSize) + " bytes");
  }

  const std::int64_t issued = now();
  const std::int64_t expires = issued + settings_.urlTtlSeconds;
  const std::string id = store_.create(fileName, fileSize, expires, issued);
  const std::string url = settings_.publicUrl + std::string(kUploadPrefix) + id +
                          "?expires=" + std::to_string(expires) + "&signature=" + signer_.sign(id, expires);
  return reply(200, json{{"url", url}, {"id", id}});
}

Answer ReleaseService::release(const std::string& body) {
  const json request = json::parse(body, nullptr, false);
  if (!request.is_object()) return fail(400, "the body must be a JSON object");
  const auto id = request.find("apkUrlUUID");
  if (id == request.end() || !id->is_string()) return fail(400, "apkUrlUUID must be a string");
  std::string token;
  switch (store_.release(id->get<std::string>(), token)) {
    case UploadStore::Release::kUnknown: return fail(404, "no such upload");
    case UploadStore::Release::kNotStored: return fail(409, "the upload has not arrived");
    case UploadStore::Release::kReleased: break;
  }
  return reply(200, json{{"data", {{"url", settings_.publicUrl + std::string(kSharePrefix) + token}}}});
}

Handling ReleaseService::put(const Request& request) {
  const std::string_view path = request.path;
  if (path.substr(0, kUploadPrefix.size()) != kUploadPrefix) return fail(404, "not found");
  const std::string id(path.substr(kUploadPrefix.size()));
  if (!isToken(id)) return fail(404, "not found");

  // The signature is checked before the expiry, so that a changed expiry is a bad signature.
  const auto expiresText = singleParam(request, "expires");
  const auto signature = singleParam(request, "signature");
  const auto expires = expiresText ? decimal(*expiresText) : std::nullopt;
  if (!expires || !signature || !signer_.verify(id, static_cast<std::int64_t>(*expires), *signature)) {
    return fail(403, "the upload signature is not valid");
  }
  if (now() > static_cast<std::int64_t>(*expires)) return fail(403, "the upload address has expired");

  const auto upload = store_.find(id);
  if (!upload) return fail(404, "not found");
  // A multipart body would be parsed into parts; an upload is the build's bytes as they are.
  if (isMultipart(request)) return fail(415, "the body must be the build file's bytes");
  const auto lengthText = singleHeader(request, "Content-Length");
  const auto length = lengthText ? decimal(*lengthText) : std::nullopt;
  if (!length || request.headerCount("Transfer-Encoding") > 0) return fail(411, "Content-Length is required");
  if (*length != upload->size) {
    return fail(400, "Content-Length " + std::to_string(*length) + " is not the declared fileSize " +
                         std::to_string(upload->size));
  }

  switch (store_.claim(id)) {
    case UploadStore::Claim::kUnknown: return fail(404, "not found");
    case UploadStore::Claim::kBusy: return fail(409, "this upload is arriving already");
    case UploadStore::Claim::kAlreadyStored: return fail(409, "this upload has arrived already");
    case UploadStore::Claim::kClaimed: break;
  }
  auto body = std::make_unique<UploadBody>(store_, id, upload->size);
  if (!body->isOpen()) return fail(500, "the upload cannot be stored");  // its reader gives the claim back
  return body;
}

Answer ReleaseService::share(const std::string& token) {
  const auto download = isToken(token) ? store_.download(token) : std::nullopt;
  if (!download) return fail(404, "not found");
  // The whole file, also when a Range is asked for: a 200 always carries every byte.
  Answer answer{200,
                {{"Content-Disposition", contentDisposition(download->fileName)}},
                "application/octet-stream",
                "",
                download->path};
  return answer;
}

}  // namespace drovix::release_service
