#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/read_only_file.h"
#include "base/result.h"
#include "support/stop_token.h"

namespace drovix {

/// The most of an answer's body that is kept in memory: far more than any
/// JSON answer of the service, and a bound on what a hostile one can cost.
inline constexpr std::size_t kMaxAnswerBytes = 1 << 20;

/// The most of a refused answer's body that its error text shows.
inline constexpr std::size_t kShownBodyBytes = 4096;

/// Called with the bytes of a streamed body handed to the connection so far.
using BodyProgress = std::function<void(std::int64_t sent)>;

/// One HTTP request: method, address, headers, and an optional body held in
/// memory or streamed from an open file of a declared length.
class HttpRequest {
 public:
  /// Fails when the address cannot be parsed (see checkUrl); the error shows
  /// the address without `secret`.
  static Result<HttpRequest> make(std::string method, std::string url, std::string_view secret = {});

  /// Sets a header to exactly one value, replacing any earlier one.
  void setHeader(const std::string& name, std::string value);
  /// A body held in memory; its length is declared from it.
  void setBody(std::string bytes) { body_ = std::move(bytes); }
  /// A streamed body: `length` bytes read from `file` (not owned).
  /// `progress`, if given, is told how many of them went into the connection
  /// so far; the socket holds few unsent, so on a slow link it follows what
  /// has left this machine rather than what was read from the file.
  void setBodyFile(ReadOnlyFile* file, std::int64_t length, BodyProgress progress = {}) {
    file_ = file;
    length_ = length;
    progress_ = std::move(progress);
  }

 private:
  friend class HttpClient;
  HttpRequest(std::string method, std::string url) : method_(std::move(method)), url_(std::move(url)) {}

  std::string method_;
  std::string url_;
  std::vector<std::pair<std::string, std::string>> headers_;
  std::string body_;
  ReadOnlyFile* file_ = nullptr;
  std::int64_t length_ = 0;
  BodyProgress progress_;
};

/// What becomes of an accepted answer's body.
enum class AcceptedBody {
  kKeep,  ///< read into the response
  kSkip,  ///< not waited for: the answer is decided by its status
};

/// What a request expects of its answer, and how its failures read.
struct ExpectedAnswer {
  std::vector<long> accepted;  ///< the statuses that count as success
  std::string noAnswerPrefix;  ///< no answer: "<prefix>: <Method> \"<address>\": <cause>"
  std::string rejectedPrefix;  ///< any other status: "<prefix> (<status>): <body>"
  AcceptedBody body = AcceptedBody::kKeep;
};

/// An accepted answer: its status and, when it was asked for, its body,
/// whole, or up to where reading it failed (then `bodyRead` says why), or
/// its first kMaxAnswerBytes when it was longer (then `cut` is set).
struct HttpResponse {
  long status = 0;
  std::string body;
  bool cut = false;
  Status bodyRead;
};

/// A client with a time-out per request as a whole. Each request goes over
/// a new connection and is sent once: nothing is ever sent again behind the
/// caller's back. Only http and https are spoken, for requests and
/// redirects alike. Its error texts never show `secret` (the credential its
/// requests carry). A stop asked for on `stop` ends the request under way at
/// once, its connection closed, and fails every request from then on.
class HttpClient {
 public:
  explicit HttpClient(std::chrono::milliseconds timeout, std::string secret = {}, support::StopToken stop = {});
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  /// Performs `request` and returns its answer when `expected` accepts it.
  /// Otherwise an error: no answer; a status not accepted (its body cut to
  /// kShownBodyBytes); or an accepted status that came before the whole
  /// streamed body was sent, since the server cannot have what it claims
  /// to have taken.
  Result<HttpResponse> perform(const HttpRequest& request, const ExpectedAnswer& expected);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace drovix
