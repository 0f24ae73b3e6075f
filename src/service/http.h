#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "base/error.h"
#include "service/byte_source.h"

namespace drovix {

/// One HTTP request: method, address, headers, and an optional body held in
/// memory or streamed from a ByteSource of a declared length.
class HttpRequest {
 public:
  /// Fails when the address cannot be parsed (control characters, bad escapes);
  /// the error shows the address without `secret`.
  static std::variant<HttpRequest, Error> make(std::string method, std::string url, std::string_view secret = {});

  /// Sets a header to exactly one value, replacing any earlier one.
  void setHeader(const std::string& name, std::string value);
  /// A body held in memory; its length is declared from it.
  void setBody(std::string bytes) { body_ = std::move(bytes); }
  /// A streamed body of `length` bytes read from `source` (not owned).
  void setBodySource(ByteSource* source, std::int64_t length) {
    source_ = source;
    length_ = length;
  }

  const std::string& method() const { return method_; }
  const std::string& url() const { return url_; }

 private:
  friend class HttpClient;
  HttpRequest(std::string method, std::string url) : method_(std::move(method)), url_(std::move(url)) {}

  std::string method_;
  std::string url_;
  std::vector<std::pair<std::string, std::string>> headers_;
  std::string body_;
  ByteSource* source_ = nullptr;
  std::int64_t length_ = 0;
};

/// The most of an answer's body that is kept in memory: far more than any
/// JSON answer of the service, and a bound on what a hostile one can cost.
inline constexpr std::size_t kMaxAnswerBytes = 1 << 20;

/// The status of an answer and, when it was asked for, its body: whole, or
/// up to the point where reading it failed (then `bodyError` says why), or
/// its first kMaxAnswerBytes when it was longer (then `cut` is set).
struct HttpResponse {
  long status = 0;
  std::string body;
  bool cut = false;
  Status bodyError;
};

/// The address as error texts may show it: without user info, query and
/// fragment, which can hold credentials.
std::string redactUrl(const std::string& url);

/// `text` with every occurrence of `secret` replaced by "[redacted]": a server
/// may echo a credential in what it sends, and none may show.
std::string hideSecret(std::string text, std::string_view secret);

/// One connection-reusing client with a time-out per request as a whole.
/// Only http and https are spoken, for requests and redirects alike. Its
/// error texts never show `secret` (the credential its requests carry).
class HttpClient {
 public:
  explicit HttpClient(std::chrono::milliseconds timeout, std::string secret = {});
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  /// Performs `request`. The answer's body is kept unless its status is one of
  /// `bodyless` (for those it is drained and dropped). No answer gives an
  /// error: '<Method> "<address>": <cause>'; an answer whose body breaks off
  /// is a response with `bodyError` set. A success status that came before
  /// the whole streamed body was sent is an error too: the server cannot
  /// have what it claims to have taken.
  std::variant<HttpResponse, Error> perform(const HttpRequest& request, std::initializer_list<long> bodyless = {});

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace drovix
