// Where a test build that finds CA certificates looks for them: under the
// root that DROVIX_TEST_CA_ROOT names, or the system's own when it is unset,
// so that a test can lay out a system of its own. Linked into that test
// build in place of the library's definition (ca_certificates_root.cpp);
// the shipped program has none of this.

#include <cstdlib>

#include "service/ca_certificates.h"

namespace drovix {

std::optional<std::string> caCertificatesRoot() {
  const char* root = std::getenv("DROVIX_TEST_CA_ROOT");
  return root ? root : "";
}

}  // namespace drovix
