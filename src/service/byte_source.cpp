#include "service/byte_source.h"

namespace drovix {

ReadResult FileSource::Read(char* buffer, std::size_t size) {
  auto read = file_.read(buffer, size);
  if (auto* error = std::get_if<Error>(&read)) return {0, std::move(*error)};
  return {static_cast<std::int64_t>(std::get<std::size_t>(read)), std::nullopt};
}

}  // namespace drovix
