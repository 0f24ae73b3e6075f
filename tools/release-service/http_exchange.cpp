#include "http_exchange.h"

#include <algorithm>

#include "support/ascii.h"

namespace drovix::release_service {
namespace {

template <class Same>
size_t countOf(const std::vector<Field>& fields, std::string_view name, Same same) {
  return static_cast<size_t>(
      std::count_if(fields.begin(), fields.end(), [&](const Field& f) { return same(f.name, name); }));
}

template <class Same>
std::string firstOf(const std::vector<Field>& fields, std::string_view name, Same same) {
  const auto it = std::find_if(fields.begin(), fields.end(), [&](const Field& f) { return same(f.name, name); });
  return it == fields.end() ? "" : it->value;
}

bool sameExactly(std::string_view a, std::string_view b) { return a == b; }

}  // namespace

size_t Request::headerCount(std::string_view name) const {
  return countOf(headers, name, support::equalsIgnoringAsciiCase);
}
std::string Request::header(std::string_view name) const {
  return firstOf(headers, name, support::equalsIgnoringAsciiCase);
}
size_t Request::paramCount(std::string_view name) const { return countOf(params, name, sameExactly); }
std::string Request::param(std::string_view name) const { return firstOf(params, name, sameExactly); }

}  // namespace drovix::release_service
