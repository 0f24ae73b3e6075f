#include "service/answers.h"

#include <nlohmann/json.hpp>

#include "support/ascii.h"

namespace drovix {

namespace {

using nlohmann::json;

bool isBlank(std::string_view s) { return s.find_first_not_of(" \t\r\n") == std::string_view::npos; }

/// The parser's message without its "[json.exception...] " tag.
std::string parserMessage(const std::string& what) {
  const size_t tag = what.find("] ");
  return tag == std::string::npos ? what : what.substr(tag + 2);
}

/// Fills a SignedUrlAnswer from parse events, looking only at the members
/// of the top-level object.
class SignedUrlHandler : public nlohmann::json_sax<json> {
 public:
  explicit SignedUrlHandler(SignedUrlAnswer& out) : out_(out) {}

  std::string error;  ///< set when the value has the wrong shape

  bool null() override { return scalar(nullptr, "null"); }
  bool boolean(bool) override { return scalar(nullptr, "boolean"); }
  bool number_integer(number_integer_t) override { return scalar(nullptr, "number"); }
  bool number_unsigned(number_unsigned_t) override { return scalar(nullptr, "number"); }
  bool number_float(number_float_t, const string_t&) override { return scalar(nullptr, "number"); }
  bool string(string_t& s) override { return scalar(&s, "string"); }
  bool binary(binary_t&) override { return scalar(nullptr, "binary"); }

  bool start_object(std::size_t) override { return open("object"); }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override { return open("array"); }
  bool end_array() override { return close(); }

  bool key(string_t& k) override {
    if (depth_ == 1) {
      target_ = support::equalsIgnoringAsciiCase(k, "url")  ? &out_.url
                : support::equalsIgnoringAsciiCase(k, "id") ? &out_.id
                                                            : nullptr;
      targetName_ = k;
    }
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) override {
    error = parserMessage(e.what());
    return false;
  }

 private:
  /// A value that is not a container; `text` is set for strings.
  bool scalar(string_t* text, const char* kind) {
    if (depth_ == 0) {
      if (text || std::string_view(kind) != "null") return mismatch(kind, "the signed URL answer");
      return true;  // null as a whole leaves both fields empty
    }
    if (depth_ == 1 && target_) {
      std::string* field = std::exchange(target_, nullptr);
      if (text) *field = std::move(*text);
      else if (std::string_view(kind) != "null") return mismatch(kind, "member \"" + targetName_ + "\"");
    }
    return true;
  }
  bool open(const char* kind) {
    if (depth_ == 0 && std::string_view(kind) != "object") return mismatch(kind, "the signed URL answer");
    if (depth_ == 1 && target_) return mismatch(kind, "member \"" + targetName_ + "\"");
    ++depth_;
    return true;
  }
  bool close() {
    --depth_;
    return true;
  }
  bool mismatch(const char* kind, const std::string& where) {
    error = std::string("cannot decode ") + kind + " into " + where;
    return false;
  }

  SignedUrlAnswer& out_;
  int depth_ = 0;
  std::string* target_ = nullptr;
  std::string targetName_;
};

}  // namespace

Result<SignedUrlAnswer> decodeSignedUrlAnswer(std::string_view body) {
  if (isBlank(body)) return Error("EOF");
  SignedUrlAnswer result;
  SignedUrlHandler handler(result);
  // strict = false: the first complete value is all that is read.
  const bool ok = json::sax_parse(body.begin(), body.end(), &handler, json::input_format_t::json, false);
  if (!ok) return Error(handler.error.empty() ? "invalid JSON" : handler.error);
  return result;
}

Result<std::string> shareUrlFromReleaseAnswer(std::string_view body) {
  json answer;
  try {
    answer = json::parse(body.begin(), body.end());
  } catch (const json::exception& e) {  // syntax, and numbers out of range such as 1e999
    return Error(parserMessage(e.what()));
  }
  if (answer.is_null()) return std::string();
  if (!answer.is_object())
    return Error(std::string("cannot decode ") + answer.type_name() + " into the release answer");

  if (const auto url = answer.find("url"); url != answer.end() && url->is_string()) return url->get<std::string>();
  if (const auto data = answer.find("data"); data != answer.end() && data->is_object()) {
    if (const auto url = data->find("url"); url != data->end() && url->is_string()) return url->get<std::string>();
  }
  return std::string();
}

}  // namespace drovix
