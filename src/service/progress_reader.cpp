#include "service/progress_reader.h"

namespace drovix {

ReadResult progressReader::Read(char* buffer, std::size_t size) {
  ReadResult r = Reader.Read(buffer, size);
  if (r.count <= 0) return r;
  uploaded += r.count;
  if (progChan == nullptr) return r;
  double fraction = static_cast<double>(uploaded) / static_cast<double>(total);
  if (fraction > 1) fraction = 1.0;  // also a file that grew, or total 0
  progChan->tryOffer(fraction);
  return r;
}

Status progressReader::Rewind() {
  uploaded = 0;
  return Reader.Rewind();
}

}  // namespace drovix
