#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace drovix::release_service {

/// A header or query parameter as it came.
struct Field {
  std::string name;
  std::string value;
};

/// A request whose head has arrived; its body, if any, is still to come.
struct Request {
  std::string method;
  std::string path;  ///< percent-decoded, without the query
  std::string remoteAddress;
  std::vector<Field> headers;
  std::vector<Field> params;  ///< the query's, decoded

  /// How often header `name` (in any letter case) was given, and its first value.
  size_t headerCount(std::string_view name) const;
  std::string header(std::string_view name) const;
  /// How often query parameter `name` was given, and its first value.
  size_t paramCount(std::string_view name) const;
  std::string param(std::string_view name) const;
};

/// What a request gets: a small body in memory, or a file sent piece by piece.
struct Answer {
  int status = 200;
  std::vector<Field> headers;
  std::string contentType = "application/json";
  std::string body;
  std::filesystem::path file;  ///< when set, served instead of `body`
};

/// Takes a request's body as it arrives, then answers it. Destroyed without
/// finish() when the connection ends first.
class BodyReader {
 public:
  virtual ~BodyReader() = default;
  /// The next piece of the body; false refuses the rest, and the connection
  /// is closed without an answer.
  virtual bool take(std::string_view piece) = 0;
  /// The whole body has come.
  virtual Answer finish() = 0;
  /// The connection is being cut off: lets go at once of what the body
  /// holds, so that a client who sees the close and tries again finds it
  /// free. Called on another thread than take() and finish(), perhaps while
  /// they run; whatever comes after it is refused.
  virtual void giveUp() {}
};

/// A request answered from its head alone, or the reader of its body. An
/// answer given before a body was read ends the connection after it, so that
/// the unread body is never taken for the next request.
using Handling = std::variant<Answer, std::unique_ptr<BodyReader>>;

}  // namespace drovix::release_service
