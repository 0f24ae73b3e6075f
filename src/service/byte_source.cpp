#include "service/byte_source.h"

namespace drovix {

Result<std::size_t> FileSource::read(char* buffer, std::size_t size) { return file_.read(buffer, size); }

Status FileSource::rewind() { return file_.rewind(); }

}  // namespace drovix
