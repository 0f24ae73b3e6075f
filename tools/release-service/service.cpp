#include "service.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <chrono>
#include <memory>
#include <nlohmann/json.hpp>

#include "file_name.h"
#include "part_file.h"
#include "request_log.h"

namespace drovix::release_service {
namespace {

using nlohmann::json;

constexpr size_t kMaxJsonBody = 64 * 1024;
constexpr std::string_view kUploadPrefix = "/upload/";
constexpr std::string_view kSharePrefix = "/s/";

void reply(httplib::Response& response, int status, const json& body) {
  response.status = status;
  response.set_content(body.dump(), "application/json");
}

void fail(httplib::Response& response, int status, const std::string& reason) {
  reply(response, status, json{{"error", reason}});
}

/// Ids and tokens are 16 random bytes as lower-case hex; anything else is unknown.
bool isToken(std::string_view text) {
  return text.size() == 32 && text.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

/// A plain decimal number of at most 18 digits (no sign, no blanks).
std::optional<std::uint64_t> decimal(std::string_view text) {
  std::uint64_t value = 0;
  if (text.empty() || text.size() > 18) return std::nullopt;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

/// The value of a header or query parameter given exactly once.
std::optional<std::string> single(size_t count, std::string value) {
  if (count != 1) return std::nullopt;
  return value;
}

enum class BodyRead { kOk, kTooLarge, kBroken };

/// Whether the request says how its body ends. Without that the body would
/// run to the end of the connection, which a client on keep-alive never closes.
bool hasFramedBody(const httplib::Request& request) {
  return request.has_header("Content-Length") ||
         request.get_header_value("Transfer-Encoding").find("chunked") != std::string::npos;
}

/// Reads a small request body whole; a body past `limit` bytes is refused as it arrives.
BodyRead readSmallBody(const httplib::Request& request, const httplib::ContentReader& reader, size_t limit,
                       std::string& body) {
  if (!hasFramedBody(request)) return BodyRead::kOk;
  bool tooLarge = false;
  const bool ok = reader([&](const char* data, size_t size) {
    if (body.size() + size > limit) {
      tooLarge = true;
      return false;
    }
    body.append(data, size);
    return true;
  });
  if (tooLarge) return BodyRead::kTooLarge;
  return ok ? BodyRead::kOk : BodyRead::kBroken;
}

}  // namespace

ReleaseService::ReleaseService(ServiceSettings settings, ApiKeys keys, UploadStore& store, UrlSigner signer)
    : settings_(std::move(settings)), keys_(std::move(keys)), store_(store), signer_(std::move(signer)) {}

void ReleaseService::mount(httplib::Server& server, std::function<void(const std::string&)> log) {
  server.Get(".*", [this](const httplib::Request& rq, httplib::Response& rs) { get(rq, rs); });
  // Bodies come through content readers, so that none is read into memory unasked.
  server.Post(".*", [this](const httplib::Request& rq, httplib::Response& rs, const httplib::ContentReader& reader) {
    post(rq, rs, reader);
  });
  server.Put(".*", [this](const httplib::Request& rq, httplib::Response& rs, const httplib::ContentReader& reader) {
    put(rq, rs, reader);
  });
  server.set_logger([log = std::move(log)](const httplib::Request& rq, const httplib::Response& rs) {
    log(requestLine(rq, rs));
  });
}

std::int64_t ReleaseService::now() const {
  if (settings_.now) return settings_.now();
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

bool ReleaseService::authorized(const httplib::Request& request, httplib::Response& response) const {
  if (request.get_header_value_count("Authorization") == 1 &&
      keys_.acceptsAuthorization(request.get_header_value("Authorization"))) {
    return true;
  }
  response.set_header("WWW-Authenticate", "Bearer");
  fail(response, 401, "invalid or missing API key");
  return false;
}

void ReleaseService::get(const httplib::Request& request, httplib::Response& response) {
  const std::string_view path = request.path;
  if (path == settings_.basePath + "/apiKey/healthCheck") {
    if (authorized(request, response)) reply(response, 200, json{{"status", "ok"}});
  } else if (path.substr(0, kSharePrefix.size()) == kSharePrefix) {
    share(std::string(path.substr(kSharePrefix.size())), response);
  } else {
    fail(response, 404, "not found");
  }
}

void ReleaseService::post(const httplib::Request& request, httplib::Response& response,
                          const httplib::ContentReader& reader) {
  const bool isSignedUrl = request.path == settings_.basePath + "/apiKey/releaseSignedUrl";
  const bool isRelease = request.path == settings_.basePath + "/apiKey/release";
  if (!isSignedUrl && !isRelease) return fail(response, 404, "not found");
  if (!authorized(request, response)) return;
  if (request.is_multipart_form_data()) return fail(response, 415, "the body must be JSON");
  std::string body;
  switch (readSmallBody(request, reader, kMaxJsonBody, body)) {
    case BodyRead::kTooLarge: return fail(response, 413, "the body is too large");
    case BodyRead::kBroken: return fail(response, 400, "the body did not arrive whole");
    case BodyRead::kOk: break;
  }
  if (isSignedUrl) signedUrl(body, response);
  else release(body, response);
}

void ReleaseService::signedUrl(const std::string& body, httplib::Response& response) {
  const json request = json::parse(body, nullptr, false);
  if (!request.is_object()) return fail(response, 400, "the body must be a JSON object");
  const auto name = request.find("fileName");
  if (name == request.end() || !name->is_string()) return fail(response, 400, "fileName must be a string");
  const std::string fileName = name->get<std::string>();
  if (const auto problem = fileNameProblem(fileName)) return fail(response, 400, *problem);
  const auto size = request.find("fileSize");
  if (size == request.end() || !size->is_number_unsigned()) {
    return fail(response, 400, "fileSize must be a whole number of bytes");
  }
  const std::uint64_t fileSize = size->get<std::uint64_t>();
  if (fileSize > settings_.maxFileSize) {
    return fail(response, 413, "fileSize is over the limit of " + std::to_string(settings_.maxFileSize) + " bytes");
  }

  const std::string id = store_.create(fileName, fileSize);
  const std::int64_t expires = now() + settings_.urlTtlSeconds;
  const std::string url = settings_.publicUrl + std::string(kUploadPrefix) + id +
                          "?expires=" + std::to_string(expires) + "&signature=" + signer_.sign(id, expires);
  reply(response, 200, json{{"url", url}, {"id", id}});
}

void ReleaseService::release(const std::string& body, httplib::Response& response) {
  const json request = json::parse(body, nullptr, false);
  if (!request.is_object()) return fail(response, 400, "the body must be a JSON object");
  const auto id = request.find("apkUrlUUID");
  if (id == request.end() || !id->is_string()) return fail(response, 400, "apkUrlUUID must be a string");
  std::string token;
  switch (store_.release(id->get<std::string>(), token)) {
    case UploadStore::Release::kUnknown: return fail(response, 404, "no such upload");
    case UploadStore::Release::kNotStored: return fail(response, 409, "the upload has not arrived");
    case UploadStore::Release::kReleased: break;
  }
  reply(response, 200, json{{"data", {{"url", settings_.publicUrl + std::string(kSharePrefix) + token}}}});
}

void ReleaseService::put(const httplib::Request& request, httplib::Response& response,
                         const httplib::ContentReader& reader) {
  const std::string_view path = request.path;
  if (path.substr(0, kUploadPrefix.size()) != kUploadPrefix) return fail(response, 404, "not found");
  const std::string id(path.substr(kUploadPrefix.size()));
  if (!isToken(id)) return fail(response, 404, "not found");

  // The signature is checked before the expiry, so that a changed expiry is a bad signature.
  const auto expiresText = single(request.get_param_value_count("expires"), request.get_param_value("expires"));
  const auto signature = single(request.get_param_value_count("signature"), request.get_param_value("signature"));
  const auto expires = expiresText ? decimal(*expiresText) : std::nullopt;
  if (!expires || !signature || !signer_.verify(id, static_cast<std::int64_t>(*expires), *signature)) {
    return fail(response, 403, "the upload signature is not valid");
  }
  if (now() > static_cast<std::int64_t>(*expires)) return fail(response, 403, "the upload address has expired");

  const auto upload = store_.find(id);
  if (!upload) return fail(response, 404, "not found");
  // A multipart body would be parsed into parts; an upload is the build's bytes as they are.
  if (request.is_multipart_form_data()) return fail(response, 415, "the body must be the build file's bytes");
  const auto lengthText =
      single(request.get_header_value_count("Content-Length"), request.get_header_value("Content-Length"));
  const auto length = lengthText ? decimal(*lengthText) : std::nullopt;
  if (!length) return fail(response, 411, "Content-Length is required");
  const std::uint64_t declared = *length;
  if (declared != upload->size) {
    // The body is left unread, so this connection cannot carry another request: the client is told so.
    response.set_header("Connection", "close");
    return fail(response, 400, "Content-Length " + std::to_string(declared) + " is not the declared fileSize " +
                                   std::to_string(upload->size));
  }

  switch (store_.claim(id)) {
    case UploadStore::Claim::kUnknown: return fail(response, 404, "not found");
    case UploadStore::Claim::kBusy: return fail(response, 409, "this upload is arriving already");
    case UploadStore::Claim::kAlreadyStored: return fail(response, 409, "this upload has arrived already");
    case UploadStore::Claim::kClaimed: break;
  }
  PartFile part(store_.partPath(id));
  if (!part.isOpen()) {
    store_.abandon(id);
    return fail(response, 500, "the upload cannot be stored");
  }
  std::uint64_t received = 0;
  bool writeFailed = false;
  const bool readWhole = reader([&](const char* data, size_t size) {
    if (received + size > declared) return false;
    if (!part.write(data, size)) {
      writeFailed = true;
      return false;
    }
    received += size;
    return true;
  });
  const bool closed = part.close();
  if (writeFailed || !closed) {
    store_.abandon(id);
    return fail(response, 500, "the upload cannot be stored");
  }
  if (!readWhole || received != declared) {
    store_.abandon(id);
    return fail(response, 400, "received " + std::to_string(received) + " of " + std::to_string(declared) + " bytes");
  }
  if (!store_.commit(id)) return fail(response, 500, "the upload cannot be stored");
  reply(response, 200, json{{"id", id}, {"size", received}});
}

void ReleaseService::share(const std::string& token, httplib::Response& response) {
  const auto download = isToken(token) ? store_.download(token) : std::nullopt;
  if (!download) return fail(response, 404, "not found");
  const int fd = ::open(download->path.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat info {};
  if (fd < 0 || ::fstat(fd, &info) != 0) {
    if (fd >= 0) ::close(fd);
    return fail(response, 500, "the build cannot be read");
  }
  response.status = 200;
  response.set_header("Content-Disposition", contentDisposition(download->fileName));
  // Served piece by piece from the file, like the upload arrived.
  auto file = std::shared_ptr<int>(new int(fd), [](int* f) {
    ::close(*f);
    delete f;
  });
  response.set_content_provider(
      static_cast<size_t>(info.st_size), "application/octet-stream",
      [file](size_t offset, size_t length, httplib::DataSink& sink) {
        char buffer[64 * 1024];
        const ssize_t n = ::pread(*file, buffer, std::min(length, sizeof buffer), static_cast<off_t>(offset));
        return n > 0 && sink.write(buffer, static_cast<size_t>(n));
      });
}

}  // namespace drovix::release_service
