#include "service/http.h"

#include <curl/curl.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <optional>

#include "service/ca_certificates.h"
#include "service/easy_handles.h"
#include "service/secret_redaction.h"
#include "service/sockets.h"
#include "service/upload_block.h"
#include "service/url.h"
#include "support/ascii.h"
#include "support/utf8.h"

namespace drovix {

namespace {

/// A redirect's header; libcurl follows one in an answer of a redirect status.
constexpr std::string_view kLocation = "location:";
/// As many redirects as a browser or Go's client follows before giving up.
constexpr long kMaxRedirects = 10;

bool isRedirect(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

/// "GET" -> "Get", as error texts name methods.
std::string methodWord(const std::string& method) {
  std::string word = method;
  for (size_t i = 1; i < word.size(); ++i) word[i] = support::asciiLower(word[i]);
  return word;
}

/// A variable's value, or empty when it is unset.
std::string environmentValue(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

bool validHeaderValue(const std::string& value) {
  return std::none_of(value.begin(), value.end(), [](char c) {
    const auto b = static_cast<unsigned char>(c);
    return (b < 0x20 && b != '\t') || b == 0x7f;
  });
}

bool isAccepted(const ExpectedAnswer& expected, long status) {
  return std::find(expected.accepted.begin(), expected.accepted.end(), status) != expected.accepted.end();
}

/// "<prefix> (<status>): <body>", the body without `secret` and cut to
/// kShownBodyBytes with a mark, so that a log line or a panel stays readable
/// whatever a server sends.
Error rejected(const ExpectedAnswer& expected, const HttpResponse& response, std::string_view secret) {
  std::string shown = hideSecret(response.body, secret);
  if (shown.size() > kShownBodyBytes || response.cut) {
    const size_t end = support::utf8::characterStartAtOrBefore(shown, std::min(shown.size(), kShownBodyBytes));
    const std::string total =
        response.cut ? "more than " + std::to_string(response.body.size()) : std::to_string(shown.size());
    shown = shown.substr(0, end) + "… [cut: " + std::to_string(end) + " of " + total + " bytes shown]";
  }
  // A body that broke off is shown as far as it came.
  return Error(expected.rejectedPrefix + " (" + std::to_string(response.status) + "): " + shown);
}

/// State shared with libcurl's callbacks during one transfer.
struct Transfer {
  CURL* handle = nullptr;
  const ExpectedAnswer* expected = nullptr;
  HttpResponse response;
  bool cutShort = false;     // we stopped reading an answer on purpose
  bool headersDone = false;  // the header block of the latest final answer is complete
  bool redirecting = false;  // the latest answer sends us elsewhere
  long interimStatus = 0;    // the latest informational (1xx) answer, which promises another

  ReadOnlyFile* file = nullptr;
  std::int64_t length = 0;
  std::int64_t sent = 0;
  const BodyProgress* progress = nullptr;
  std::int64_t reported = 0;                 // the most reported to `progress`
  ConnectionSockets* sockets = nullptr;      // the client's connections
  const support::StopToken* stop = nullptr;  // the client's
  JoinedWrites joinedWrites;                 // on the connection the body goes over
  Status bodySent;                           // why the body could not be sent
  bool redirectedToGet = false;              // the upload was sent on as a GET
  int socketError = 0;                       // why the last connection's socket could not be made

  /// The status of the answer being read (0 before one arrives).
  long status() const {
    long code = 0;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &code);
    return code;
  }

  static size_t write(char* data, size_t size, size_t count, void* self) {
    auto& t = *static_cast<Transfer*>(self);
    const size_t n = size * count;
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
      // A new answer: whatever an earlier one (a redirect) left is not its.
      t.headersDone = false;
      t.redirecting = false;
      t.response.body.clear();
      t.response.cut = false;
    } else if (line.size() > kLocation.size() &&
               support::equalsIgnoringAsciiCase(line.substr(0, kLocation.size()), kLocation)) {
      const long status = t.status();
      t.redirecting = isRedirect(status);
      // libcurl follows a 303 with a GET, which carries no body.
      if (status == 303 && t.file) t.redirectedToGet = true;
    } else if (line == "\r\n" || line == "\n") {
      if (const long status = t.status(); status >= 100 && status < 200) {
        t.interimStatus = status;  // the final answer is still to come
        return size * count;
      }
      t.headersDone = true;
      if (t.skipsBody()) {
        t.cutShort = true;
        return 0;  // ends the transfer here; libcurl closes the connection
      }
    }
    return size * count;
  }

  /// Whether the answer whose headers just ended is accepted, has a body,
  /// and that body is not wanted.
  bool skipsBody() const {
    if (expected->body != AcceptedBody::kSkip || redirecting) return false;
    const long code = status();
    curl_off_t length = -1;  // unknown (chunked, or up to the connection's end)
    curl_easy_getinfo(handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    return isAccepted(*expected, code) && length != 0 && code != 204 && code != 304;
  }

  /// Why the transfer failed with `rc`, in words that fit what happened where
  /// libcurl's own would mislead.
  std::string failureCause(CURLcode rc, const char* errorText) const {
    if (stop->stopRequested()) return "stopped";
    if (!bodySent.ok()) return bodySent.error().message();
    // libcurl's limit on a header line reads as "Out of memory".
    if (rc == CURLE_OUT_OF_MEMORY && !headersDone) return "the answer has a header larger than libcurl takes (100 KB)";
    if (rc == CURLE_COULDNT_CONNECT) {
      // libcurl reads a socket it could not make as a server it could not reach.
      if (socketError == EMFILE || socketError == ENFILE) {
        return std::string("no file descriptor is free for a connection (too many open files") +
               (socketError == ENFILE ? " in system)" : ")");
      }
    }
    if (!answered()) {
      // Nothing is sent again on another connection, so a connection that
      // ends before the final answer fails the request, and says so.
      if (interimStatus != 0 && connectionEnded(rc)) {
        return "the connection ended after an interim answer (" + std::to_string(interimStatus) +
               "), before the final one";
      }
      if (rc == CURLE_GOT_NOTHING || headCut(rc)) return "the connection was closed before an answer came";
    }
    return errorText[0] ? errorText : curl_easy_strerror(rc);
  }

  /// Whether the connection closed inside an answer's head. libcurl (7.88)
  /// takes that for a whole answer with an empty body and reports no error,
  /// or, where the head declared a length, for a body that broke off.
  bool headCut(CURLcode rc) const {
    return (rc == CURLE_OK || rc == CURLE_PARTIAL_FILE) && status() != 0 && !headersDone;
  }

  /// Whether `rc` says the connection ended (closed or reset), as opposed to
  /// libcurl giving up on what came over it or on the time.
  bool connectionEnded(CURLcode rc) const {
    return rc == CURLE_GOT_NOTHING || rc == CURLE_RECV_ERROR || rc == CURLE_SEND_ERROR || rc == CURLE_PARTIAL_FILE ||
           headCut(rc);
  }

  /// Whether a final answer's headers arrived, so that a failure since is one
  /// of reading its body rather than of getting no answer at all.
  bool answered() const { return headersDone && !redirecting; }

  static size_t read(char* buffer, size_t size, size_t count, void* self) {
    auto& t = *static_cast<Transfer*>(self);
    // Never more than declared: a file that grew since its size was taken
    // must not run past the length the server expects.
    const auto want =
        static_cast<size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(size * count), t.length - t.sent));
    if (want == 0) return 0;
    Result<std::size_t> got = t.file->read(buffer, want);
    if (!got.ok()) {
      t.bodySent = std::move(got).error();
      return CURL_READFUNC_ABORT;
    }
    if (*got == 0) {
      t.bodySent = t.shortBody(t.sent);
      return CURL_READFUNC_ABORT;
    }
    // A piece goes only if the file is still as it was: one rewritten in
    // place meanwhile would arrive as a mix of two. Asked after each read,
    // so that a change stops the upload at once rather than at its end.
    Result<bool> changed = t.file->changedSinceOpen();
    if (!changed.ok() || *changed) {
      t.bodySent = changed.ok() ? t.changedBody(t.sent + static_cast<std::int64_t>(*got)) : changed.error();
      return CURL_READFUNC_ABORT;
    }
    t.joinedWrites.start();
    t.sent += static_cast<std::int64_t>(*got);
    if (t.sent == t.length) t.joinedWrites.stop();  // the last piece goes at once
    return *got;
  }

  /// The file ended after `read` bytes, short of the declared length (it
  /// shrank): the server would wait for the missing bytes until the time-out.
  Error shortBody(std::int64_t read) const {
    return Error("http: ContentLength=" + std::to_string(length) + " with Body length " + std::to_string(read));
  }

  /// Why the body stops after `read` bytes of a file that changed: short,
  /// when it now ends before the declared length, as a reader going on to
  /// its end would find; otherwise changed.
  Error changedBody(std::int64_t read) const {
    const Result<std::int64_t> sizeNow = file->sizeNow();
    if (sizeNow.ok() && *sizeNow < length) return shortBody(std::max(read, *sizeNow));
    return Error(file->path() + " changed while it was being sent");
  }

#if LIBCURL_VERSION_NUM >= 0x075000  // the callback arrived in 7.80; before, TLS body writes are not joined
  /// Called once the connection for a request is ready.
  static int connected(void* self, char* /*peerIp*/, char* /*localIp*/, int peerPort, int localPort) {
    auto& t = *static_cast<Transfer*>(self);
    const char* url = nullptr;
    curl_easy_getinfo(t.handle, CURLINFO_EFFECTIVE_URL, &url);
    t.joinedWrites.connected(*t.sockets, url && schemeOf(url) == "https", localPort, peerPort);
    return CURL_PREREQFUNC_OK;
  }
#endif

  /// libcurl's progress call, after each send and while it waits: a stop
  /// aborts the transfer; otherwise the bytes handed to the socket, where at
  /// most kUnsentLowWater wait to be sent, are reported.
  static int xferinfo(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t sentNow) {
    auto& t = *static_cast<Transfer*>(self);
    if (t.stop->stopRequested()) return 1;
    const auto handedOver = static_cast<std::int64_t>(sentNow);
    if (t.progress && handedOver > t.reported) {
      t.reported = handedOver;
      (*t.progress)(handedOver);
    }
    return 0;
  }

  /// Back to the body's first byte, for a redirect that keeps the method
  /// (307, 308): the new address is asked on a new connection.
  static int seek(void* self, curl_off_t offset, int origin) {
    auto& t = *static_cast<Transfer*>(self);
    if (offset != 0 || origin != SEEK_SET || !t.file->rewind().ok()) return CURL_SEEKFUNC_CANTSEEK;
    t.sent = 0;
    return CURL_SEEKFUNC_OK;
  }
};

/// A request's header lines for libcurl, freed with it.
class HeaderList {
 public:
  void append(const std::string& line) {
    // The same head, or the first node; null, with the list unchanged, when out of memory.
    if (curl_slist* longer = curl_slist_append(list_.get(), line.c_str())) {
      (void)list_.release();
      list_.reset(longer);
    }
  }
  curl_slist* get() const { return list_.get(); }

 private:
  struct Free {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
  };
  std::unique_ptr<curl_slist, Free> list_;
};

/// Only http and https, for the request and every redirect. The named form
/// arrived in libcurl 7.85 and deprecated the bitmask; a binary built with
/// newer headers than the libcurl it runs with (7.81 on Ubuntu 22.04) gets
/// the named form refused, and then sets the bitmask, which every libcurl
/// drovix runs with takes. False when neither was taken.
bool limitToHttp(CURL* h) {
#if LIBCURL_VERSION_NUM >= 0x075500
  if (curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK &&
      curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https") == CURLE_OK) {
    return true;
  }
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#endif
  constexpr long kHttpOnly = CURLPROTO_HTTP | CURLPROTO_HTTPS;
  return curl_easy_setopt(h, CURLOPT_PROTOCOLS, kHttpOnly) == CURLE_OK &&
         curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS, kHttpOnly) == CURLE_OK;
#if LIBCURL_VERSION_NUM >= 0x075500
#pragma GCC diagnostic pop
#endif
}

}  // namespace

Result<HttpRequest> HttpRequest::make(std::string method, std::string url, std::string_view secret) {
  DROVIX_TRY(checkUrl(url, secret));
  return HttpRequest(std::move(method), std::move(url));
}

void HttpRequest::setHeader(const std::string& name, std::string value) {
  for (auto& [n, v] : headers_) {
    if (support::equalsIgnoringAsciiCase(n, name)) {
      v = std::move(value);
      return;
    }
  }
  headers_.emplace_back(name, std::move(value));
}

/// The client's handle and what each request through it needs; perform()
/// runs the steps below in order.
struct HttpClient::Impl {
  CURL* handle = nullptr;
  std::chrono::milliseconds timeout;
  std::string secret;
  support::StopToken stop;
  ConnectionSockets sockets;

  /// Why `request` cannot be sent at all, or nothing: libcurl must never be
  /// handed a scheme or a header it would read otherwise than meant.
  static std::optional<std::string> unusable(const HttpRequest& request);
  /// Sets the handle up for `request`, its answer collected in `t`; false
  /// when libcurl refused the protocol limit.
  bool configure(const HttpRequest& request, Transfer& t, char* errorText);
  /// Sets the certificates TLS trusts; fails an https request for which
  /// there are none. Verification itself is never turned off.
  Status trustCertificates(const HttpRequest& request) const;
  /// Streams the request's file, or sends its body held in memory.
  void configureBody(const HttpRequest& request, Transfer& t) const;
  /// What the finished transfer comes to: the accepted answer, or the error
  /// that says what went wrong.
  Result<HttpResponse> outcome(const HttpRequest& request, const ExpectedAnswer& expected, Transfer& t, CURLcode rc,
                               const char* errorText) const;

  /// "<Method> \"<address>\": <cause>", without the secret.
  Error exchangeFailure(const HttpRequest& request, const std::string& cause) const {
    return Error(methodWord(request.method_) + " \"" + hideSecret(redactUrl(request.url_), secret) +
                 "\": " + hideSecret(cause, secret));
  }
  /// No answer came: "<noAnswerPrefix>: <Method> \"<address>\": <cause>".
  Error noAnswer(const HttpRequest& request, const ExpectedAnswer& expected, const std::string& cause) const {
    return exchangeFailure(request, cause).withPrefix(expected.noAnswerPrefix);
  }
};

HttpClient::HttpClient(std::chrono::milliseconds timeout, std::string secret, support::StopToken stop)
    : impl_(std::make_unique<Impl>()) {
  impl_->handle = takeEasyHandle();
  impl_->timeout = timeout;
  impl_->secret = std::move(secret);
  impl_->stop = std::move(stop);
}

HttpClient::~HttpClient() { giveBackEasyHandle(impl_->handle); }

Result<HttpResponse> HttpClient::perform(const HttpRequest& request, const ExpectedAnswer& expected) {
  if (const auto why = Impl::unusable(request)) return impl_->noAnswer(request, expected, *why);
  curl_easy_reset(impl_->handle);  // keeps the share and the loaded trusted certificates
  if (impl_->stop.stopRequested()) return impl_->noAnswer(request, expected, "stopped");
  if (Status trusted = impl_->trustCertificates(request); !trusted.ok()) {
    return impl_->noAnswer(request, expected, trusted.error().message());
  }
  Transfer t;
  t.handle = impl_->handle;
  t.expected = &expected;
  t.sockets = &impl_->sockets;
  t.stop = &impl_->stop;
  char errorText[CURL_ERROR_SIZE] = "";
  if (!impl_->configure(request, t, errorText)) {
    return impl_->noAnswer(request, expected, "libcurl refused to limit the request to http and https");
  }

  HeaderList headers;
  for (const auto& [name, value] : request.headers_) headers.append(name + ": " + value);
  headers.append("Expect:");  // send bodies at once, no 100-continue round trip
  curl_easy_setopt(impl_->handle, CURLOPT_HTTPHEADER, headers.get());
  CURLcode rc = CURLE_OK;
  {
    // The progress call sees a stop only when libcurl makes it, which a
    // connection that waits may delay by a second: closing it wakes libcurl now.
    const support::StopCallback wake(impl_->stop, [this] { impl_->sockets.shutDownAll(); });
    rc = curl_easy_perform(impl_->handle);
  }
  t.joinedWrites.stop();
  curl_easy_setopt(impl_->handle, CURLOPT_HTTPHEADER, nullptr);  // the list goes with this call
  curl_easy_setopt(impl_->handle, CURLOPT_ERRORBUFFER, nullptr);
  return impl_->outcome(request, expected, t, rc, errorText);
}

std::optional<std::string> HttpClient::Impl::unusable(const HttpRequest& request) {
  const std::string scheme = schemeOf(request.url_);
  if (scheme != "http" && scheme != "https") return "unsupported protocol scheme \"" + scheme + "\"";
  for (const auto& [name, value] : request.headers_) {
    if (!validHeaderValue(value)) return "invalid header field value for \"" + name + "\"";
  }
  return std::nullopt;
}

bool HttpClient::Impl::configure(const HttpRequest& request, Transfer& t, char* errorText) {
  CURL* h = handle;
  curl_easy_setopt(h, CURLOPT_URL, request.url_.c_str());
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout.count()));
  if (!limitToHttp(h)) return false;
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(h, CURLOPT_MAXREDIRS, kMaxRedirects);
  // Each request on a connection of its own, closed after its answer.
  // libcurl sends a request again, from its first byte, when a kept
  // connection ends before any answer: meant for one the server closed while
  // it sat idle, it cannot tell that from a server that took the request and
  // then failed, and a build would cross the link twice or a release be made
  // twice. A new connection cannot be stale, so nothing is ever sent again.
  curl_easy_setopt(h, CURLOPT_FRESH_CONNECT, 1L);
  curl_easy_setopt(h, CURLOPT_FORBID_REUSE, 1L);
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
  sockets.watch(h, &t.socketError);
  // Every transfer can be stopped: libcurl aborts it when the progress call says so.
  curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &Transfer::xferinfo);
  curl_easy_setopt(h, CURLOPT_XFERINFODATA, &t);
  curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  configureBody(request, t);
  return true;
}

Status HttpClient::Impl::trustCertificates(const HttpRequest& request) const {
  // Where OpenSSL-based tools look for trusted certificates, when either is
  // set; otherwise where this build finds them, if it does.
  CaCertificates trusted{environmentValue("SSL_CERT_FILE"), environmentValue("SSL_CERT_DIR")};
  const std::optional<std::string> root = caCertificatesRoot();
  if (trusted.file.empty() && trusted.directory.empty() && root) {
    Result<CaCertificates> found = findCaCertificates(*root);
    // A request in plain HTTP goes on; one that a redirect sends on to https
    // then trusts nothing, and fails there.
    if (!found.ok() && schemeOf(request.url_) == "https") return std::move(found).error();
    if (found.ok()) trusted = std::move(*found);
  }
  // Without a file named, a build that finds its own keeps none of libcurl's
  // default bundle; any other keeps it.
  if (!trusted.file.empty() || root) {
    curl_easy_setopt(handle, CURLOPT_CAINFO, trusted.file.empty() ? nullptr : trusted.file.c_str());
  }
  // Without a directory named, none: libcurl keeps the certificates it
  // loaded only when they come from a file alone, and otherwise loads the
  // whole bundle again for each connection. Where libcurl has a default
  // directory as well as a bundle (Debian, Ubuntu), both hold the system's
  // same certificates.
  curl_easy_setopt(handle, CURLOPT_CAPATH, trusted.directory.empty() ? nullptr : trusted.directory.c_str());
  return {};
}

void HttpClient::Impl::configureBody(const HttpRequest& request, Transfer& t) const {
  CURL* h = handle;
  if (!request.file_) {
    if (request.method_ == "POST") {
      curl_easy_setopt(h, CURLOPT_POSTFIELDS, request.body_.data());
      curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body_.size()));
    } else if (request.method_ != "GET") {
      curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, request.method_.c_str());
    }
    return;
  }
  t.file = request.file_;
  t.length = request.length_;
  curl_easy_setopt(h, CURLOPT_UPLOAD, 1L);
  curl_easy_setopt(h, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(request.length_));
  curl_easy_setopt(h, CURLOPT_READFUNCTION, &Transfer::read);
  curl_easy_setopt(h, CURLOPT_READDATA, &t);
  curl_easy_setopt(h, CURLOPT_SEEKFUNCTION, &Transfer::seek);
  curl_easy_setopt(h, CURLOPT_SEEKDATA, &t);
  curl_easy_setopt(h, CURLOPT_UPLOAD_BUFFERSIZE, static_cast<long>(uploadBlockSize()));
#if LIBCURL_VERSION_NUM >= 0x075000
  curl_easy_setopt(h, CURLOPT_PREREQFUNCTION, &Transfer::connected);
  curl_easy_setopt(h, CURLOPT_PREREQDATA, &t);
#endif
  if (request.progress_) t.progress = &request.progress_;
  if (request.method_ != "PUT") curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, request.method_.c_str());
}

Result<HttpResponse> HttpClient::Impl::outcome(const HttpRequest& request, const ExpectedAnswer& expected, Transfer& t,
                                               CURLcode rc, const char* errorText) const {
  const std::string cause = t.failureCause(rc, errorText);
  const bool failed = (rc != CURLE_OK && !(rc == CURLE_WRITE_ERROR && t.cutShort)) || t.headCut(rc);
  // A body that could not be sent whole fails the request, whatever answer
  // the server gave to the part it got.
  if (failed && (!t.bodySent.ok() || !t.answered())) return noAnswer(request, expected, cause);
  HttpResponse& response = t.response;
  response.status = t.status();
  // Status 0: what answered was not the server (a proxy refusing the tunnel
  // is reported by libcurl's text); never shown as the server's answer.
  if (response.status == 0) return noAnswer(request, expected, cause);
  if (failed) response.bodyRead = exchangeFailure(request, cause);
  if (!isAccepted(expected, response.status)) return rejected(expected, response, secret);
  if (!request.file_) return std::move(response);

  // libcurl stops sending when an answer comes, and counts that as done.
  // Bytes count as sent once they left libcurl for the connection; after a
  // redirect only those of the last attempt count.
  curl_off_t onWire = 0;
  curl_easy_getinfo(handle, CURLINFO_SIZE_UPLOAD_T, &onWire);
  const std::int64_t sent = std::min<std::int64_t>(t.sent, onWire);
  if (sent < t.length && t.redirectedToGet) {
    return Error(expected.noAnswerPrefix +
                 ": the server redirected the upload to a GET request (303 See Other), "
                 "which sends no file");
  }
  if (sent < t.length) {
    return Error(expected.noAnswerPrefix + ": the server answered before the whole file was sent (" +
                 std::to_string(sent) + " of " + std::to_string(t.length) + " bytes)");
  }
  return std::move(response);
}

}  // namespace drovix
