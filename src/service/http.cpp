#include "service/http.h"

#include <curl/curl.h>
#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <mutex>

namespace drovix {

namespace {

/// Bytes of an answer we do not need that are still read, so that the
/// connection can be reused; past this the transfer is cut short.
constexpr std::size_t kDrainLimit = 64 * 1024;
/// Larger upload blocks than libcurl's default keep a fast link busy.
constexpr long kUploadBufferSize = 512 * 1024;

/// Open connections, TLS sessions and resolved names, kept for the whole
/// process across clients: the key check's connection serves the upload
/// sequence after it, which then skips a connect, a TLS handshake and the
/// loading of the trusted certificates.
class SharedPool {
 public:
  SharedPool() : share_(curl_share_init()) {
    curl_share_setopt(share_, CURLSHOPT_LOCKFUNC, &SharedPool::lock);
    curl_share_setopt(share_, CURLSHOPT_UNLOCKFUNC, &SharedPool::unlock);
    curl_share_setopt(share_, CURLSHOPT_USERDATA, this);
    curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
    curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
    curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
  }
  CURLSH* get() const { return share_; }

 private:
  static void lock(CURL*, curl_lock_data data, curl_lock_access, void* self) {
    static_cast<SharedPool*>(self)->mutexes_[data].lock();
  }
  static void unlock(CURL*, curl_lock_data data, void* self) { static_cast<SharedPool*>(self)->mutexes_[data].unlock(); }

  CURLSH* share_;
  std::mutex mutexes_[CURL_LOCK_DATA_LAST];
};

/// The process's pool, made once. Never destroyed: a client may still be
/// working on another thread while the process ends.
CURLSH* sharedPool() {
  static SharedPool* pool = [] {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    return new SharedPool;
  }();
  return pool->get();
}

bool isHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

/// "GET" -> "Get", as error texts name methods.
std::string methodWord(const std::string& method) {
  std::string word = method;
  for (size_t i = 1; i < word.size(); ++i) word[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(word[i])));
  return word;
}

/// The scheme of an absolute address, lower-cased; empty when there is none.
std::string schemeOf(const std::string& url) {
  const size_t colon = url.find(':');
  if (colon == std::string::npos || colon == 0) return "";
  for (size_t i = 0; i < colon; ++i) {
    const char c = url[i];
    const bool ok = std::isalpha(static_cast<unsigned char>(c)) ||
                    (i > 0 && (std::isdigit(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.'));
    if (!ok) return "";
  }
  std::string scheme = url.substr(0, colon);
  for (auto& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return scheme;
}

bool validHeaderValue(const std::string& value) {
  return std::none_of(value.begin(), value.end(), [](char c) {
    const auto b = static_cast<unsigned char>(c);
    return (b < 0x20 && b != '\t') || b == 0x7f;
  });
}

/// State shared with libcurl's callbacks during one transfer.
struct Transfer {
  CURL* handle = nullptr;
  const std::initializer_list<long>* bodyless = nullptr;
  HttpResponse response;
  std::size_t drained = 0;
  bool cutShort = false;     // we stopped reading an answer we did not need
  bool headersDone = false;  // the header block of the latest answer is complete
  bool redirecting = false;  // the latest answer sends us elsewhere

  ByteSource* source = nullptr;
  std::int64_t length = 0;
  std::int64_t sent = 0;
  Status pendingReadError;  // came together with bytes; reported on the next read
  Status bodyError;         // why the body could not be sent

  static size_t write(char* data, size_t size, size_t count, void* self) {
    auto& t = *static_cast<Transfer*>(self);
    const size_t n = size * count;
    long status = 0;
    curl_easy_getinfo(t.handle, CURLINFO_RESPONSE_CODE, &status);
    if (std::find(t.bodyless->begin(), t.bodyless->end(), status) != t.bodyless->end()) {
      t.drained += n;
      if (t.drained > kDrainLimit) {
        t.cutShort = true;
        return 0;
      }
      return n;
    }
    std::string& body = t.response.body;
    if (n > kMaxAnswerBytes - body.size()) {
      body.append(data, kMaxAnswerBytes - body.size());
      t.response.cut = true;
      t.cutShort = true;
      return 0;
    }
    body.append(data, n);
    return n;
  }

  static size_t header(char* data, size_t size, size_t count, void* self) {
    auto& t = *static_cast<Transfer*>(self);
    const std::string_view line(data, size * count);
    if (line.starts_with("HTTP/")) {
      t.headersDone = false;
      t.redirecting = false;
    } else if (line.size() > 9 && strncasecmp(line.data(), "location:", 9) == 0) {
      long status = 0;
      curl_easy_getinfo(t.handle, CURLINFO_RESPONSE_CODE, &status);
      t.redirecting = status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
    } else if (line == "\r\n" || line == "\n") {
      t.headersDone = true;
    }
    return size * count;
  }

  /// Whether a final answer's headers arrived, so that a failure since is one
  /// of reading its body rather than of getting no answer at all.
  bool answered() const { return headersDone && !redirecting; }

  static size_t read(char* buffer, size_t size, size_t count, void* self) {
    auto& t = *static_cast<Transfer*>(self);
    if (t.pendingReadError) {
      t.bodyError = std::move(t.pendingReadError);
      return CURL_READFUNC_ABORT;
    }
    // Never more than declared: a file that grew since its size was taken
    // must not run past the length the server expects.
    const auto want = static_cast<size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(size * count), t.length - t.sent));
    if (want == 0) return 0;
    ReadResult r = t.source->Read(buffer, want);
    if (r.count > 0) {
      t.sent += r.count;
      t.pendingReadError = std::move(r.error);
      return static_cast<size_t>(r.count);
    }
    if (r.error) {
      t.bodyError = std::move(r.error);
    } else {
      // The source ended early (a file that shrank): the server would wait
      // for the missing bytes until the time-out.
      t.bodyError = Error("http: ContentLength=" + std::to_string(t.length) + " with Body length " +
                          std::to_string(t.sent));
    }
    return CURL_READFUNC_ABORT;
  }

  static int seek(void* self, curl_off_t offset, int origin) {
    auto& t = *static_cast<Transfer*>(self);
    if (offset != 0 || origin != SEEK_SET || t.source->Rewind()) return CURL_SEEKFUNC_CANTSEEK;
    t.sent = 0;
    t.pendingReadError.reset();
    return CURL_SEEKFUNC_OK;
  }
};

}  // namespace

std::string redactUrl(const std::string& url) {
  std::string out = url.substr(0, url.find_first_of("?#"));
  const size_t authority = out.find("://");
  if (authority != std::string::npos) {
    const size_t start = authority + 3;
    const size_t end = out.find('/', start);
    const size_t at = out.rfind('@', end == std::string::npos ? std::string::npos : end);
    if (at != std::string::npos && at >= start) out.erase(start, at + 1 - start);
  }
  return out;
}

std::string hideSecret(std::string text, std::string_view secret) {
  if (secret.empty()) return text;
  constexpr std::string_view kMark = "[redacted]";
  for (size_t at = text.find(secret); at != std::string::npos; at = text.find(secret, at + kMark.size())) {
    text.replace(at, secret.size(), kMark);
  }
  return text;
}

std::variant<HttpRequest, Error> HttpRequest::make(std::string method, std::string url, std::string_view secret) {
  const auto parseError = [&](const std::string& why) {
    return Error("parse \"" + hideSecret(redactUrl(url), secret) + "\": " + why);
  };
  for (size_t i = 0; i < url.size(); ++i) {
    const auto b = static_cast<unsigned char>(url[i]);
    if (b < 0x20 || b == 0x7f) return parseError("invalid control character in URL");
  }
  const size_t queryStart = url.find_first_of("?#");
  for (size_t i = 0; i < std::min(url.size(), queryStart); ++i) {
    if (url[i] == '%' && (i + 2 >= url.size() || !isHex(url[i + 1]) || !isHex(url[i + 2]))) {
      return parseError("invalid URL escape \"" + url.substr(i, 3) + "\"");
    }
  }
  return HttpRequest(std::move(method), std::move(url));
}

void HttpRequest::setHeader(const std::string& name, std::string value) {
  for (auto& [n, v] : headers_) {
    if (strcasecmp(n.c_str(), name.c_str()) == 0) {
      v = std::move(value);
      return;
    }
  }
  headers_.emplace_back(name, std::move(value));
}

struct HttpClient::Impl {
  CURL* handle = nullptr;
  std::chrono::milliseconds timeout;
  std::string secret;
};

HttpClient::HttpClient(std::chrono::milliseconds timeout, std::string secret) : impl_(std::make_unique<Impl>()) {
  CURLSH* pool = sharedPool();  // initialises libcurl before the first handle
  impl_->handle = curl_easy_init();
  curl_easy_setopt(impl_->handle, CURLOPT_SHARE, pool);
  impl_->timeout = timeout;
  impl_->secret = std::move(secret);
}

HttpClient::~HttpClient() { curl_easy_cleanup(impl_->handle); }

std::variant<HttpResponse, Error> HttpClient::perform(const HttpRequest& request,
                                                      std::initializer_list<long> bodyless) {
  const std::string shown = hideSecret(redactUrl(request.url_), impl_->secret);
  const auto failure = [&](const std::string& cause) {
    return Error(methodWord(request.method_) + " \"" + shown + "\": " + hideSecret(cause, impl_->secret));
  };

  const std::string scheme = schemeOf(request.url_);
  if (scheme != "http" && scheme != "https") return failure("unsupported protocol scheme \"" + scheme + "\"");
  for (const auto& [name, value] : request.headers_) {
    if (!validHeaderValue(value)) return failure("invalid header field value for \"" + name + "\"");
  }

  CURL* h = impl_->handle;
  curl_easy_reset(h);  // keeps the open connections and the shared pool
  Transfer t;
  t.handle = h;
  t.bodyless = &bodyless;
  char errorText[CURL_ERROR_SIZE] = "";

  curl_easy_setopt(h, CURLOPT_URL, request.url_.c_str());
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(impl_->timeout.count()));
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(h, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(h, CURLOPT_USERAGENT, "drovix/" DROVIX_VERSION);
  // HTTP/1.1 over TLS too: libcurl's HTTP/2 uploads take a few times as long
  // as HTTP/1.1 on the same machine, and four requests gain nothing from streams.
  curl_easy_setopt(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorText);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &Transfer::write);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &t);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &Transfer::header);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &t);
  // A proxy's answer to CONNECT is not the server's: keep it from the header
  // callback, so that a refused tunnel reads as no answer at all.
  curl_easy_setopt(h, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  // Where OpenSSL-based tools look for trusted certificates.
  if (const char* file = std::getenv("SSL_CERT_FILE"); file && *file) curl_easy_setopt(h, CURLOPT_CAINFO, file);
  if (const char* dir = std::getenv("SSL_CERT_DIR"); dir && *dir) curl_easy_setopt(h, CURLOPT_CAPATH, dir);

  if (request.source_) {
    t.source = request.source_;
    t.length = request.length_;
    curl_easy_setopt(h, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(h, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(request.length_));
    curl_easy_setopt(h, CURLOPT_READFUNCTION, &Transfer::read);
    curl_easy_setopt(h, CURLOPT_READDATA, &t);
    curl_easy_setopt(h, CURLOPT_SEEKFUNCTION, &Transfer::seek);
    curl_easy_setopt(h, CURLOPT_SEEKDATA, &t);
    curl_easy_setopt(h, CURLOPT_UPLOAD_BUFFERSIZE, kUploadBufferSize);
    if (request.method_ != "PUT") curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, request.method_.c_str());
  } else if (request.method_ == "POST") {
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, request.body_.data());
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body_.size()));
  } else if (request.method_ != "GET") {
    curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, request.method_.c_str());
  }

  curl_slist* headers = nullptr;
  for (const auto& [name, value] : request.headers_) headers = curl_slist_append(headers, (name + ": " + value).c_str());
  headers = curl_slist_append(headers, "Expect:");  // send bodies at once, no 100-continue round trip
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);

  const CURLcode rc = curl_easy_perform(h);
  curl_slist_free_all(headers);
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, nullptr);

  const std::string cause = t.bodyError ? t.bodyError->message() : errorText[0] ? errorText : curl_easy_strerror(rc);
  const bool failed = rc != CURLE_OK && !(rc == CURLE_WRITE_ERROR && t.cutShort);
  // A body that could not be sent whole fails the request, whatever answer
  // the server gave to the part it got.
  if (failed && (t.bodyError || !t.answered())) return failure(cause);
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &t.response.status);
  // Status 0: what answered was not the server (a proxy refusing the tunnel
  // is reported by libcurl's text); never shown as the server's answer.
  if (t.response.status == 0) return failure(cause);
  if (failed) t.response.bodyError = failure(cause);

  if (request.source_ && t.response.status >= 200 && t.response.status < 300) {
    // libcurl stops sending when an answer comes, and counts that as done.
    // Bytes count as sent once they left libcurl for the connection; after a
    // redirect only those of the last attempt count.
    curl_off_t onWire = 0;
    curl_easy_getinfo(h, CURLINFO_SIZE_UPLOAD_T, &onWire);
    const std::int64_t sent = std::min<std::int64_t>(t.sent, onWire);
    if (sent < t.length) {
      return Error("the server answered before the whole file was sent (" + std::to_string(sent) + " of " +
                   std::to_string(t.length) + " bytes)");
    }
  }
  return std::move(t.response);
}

}  // namespace drovix
