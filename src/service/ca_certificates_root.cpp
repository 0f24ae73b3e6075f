#include "service/ca_certificates.h"

namespace drovix {

// Alone in its file: a test build that defines caCertificatesRoot itself
// links its own, and this member of the library is then never taken.
//
// A static build carries no distribution's default CA path, so it finds the
// system's itself; a distribution's build keeps its libcurl's default.
std::optional<std::string> caCertificatesRoot() {
#ifdef DROVIX_FIND_CA_CERTIFICATES
  return "";
#else
  return std::nullopt;
#endif
}

}  // namespace drovix
