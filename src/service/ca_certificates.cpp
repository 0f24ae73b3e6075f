#include "service/ca_certificates.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "support/unique_fd.h"

namespace drovix {

namespace {

/// Go's crypto/x509 looks in the same places, in the same order.
constexpr std::array<std::string_view, 6> kBundleFiles = {
    "/etc/ssl/certs/ca-certificates.crt",                 // Debian, Ubuntu, Alpine, Arch, Gentoo
    "/etc/pki/tls/certs/ca-bundle.crt",                   // Fedora, RHEL 6
    "/etc/ssl/ca-bundle.pem",                             // openSUSE
    "/etc/pki/tls/cacert.pem",                            // OpenELEC
    "/etc/pki/ca-trust/extracted/pem/tls-ca-bundle.pem",  // CentOS, RHEL 7
    "/etc/ssl/cert.pem",                                  // Alpine
};
constexpr std::array<std::string_view, 2> kDirectories = {"/etc/ssl/certs", "/etc/pki/tls/certs"};

/// Whether `path` names a regular file, through any links, that this
/// process can read and that holds something.
bool isReadableBundle(const std::string& path) {
  const support::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  struct stat info {};
  return fd && ::fstat(fd.get(), &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0;
}

/// "1a2b3c4d.0": a certificate's name in a directory that OpenSSL looks it
/// up in, by the hash of its subject.
bool isHashedName(const std::string& name) {
  const size_t dot = name.find('.');
  const auto isHex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); };
  const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
  return dot == 8 && std::all_of(name.begin(), name.begin() + 8, isHex) && name.size() > 9 &&
         std::all_of(name.begin() + 9, name.end(), isDigit);
}

bool holdsHashedCertificate(const std::string& path) {
  std::error_code error;
  for (std::filesystem::directory_iterator it(path, error), end; !error && it != end; it.increment(error)) {
    if (isHashedName(it->path().filename().string())) return true;
  }
  return false;
}

}  // namespace

Result<CaCertificates> findCaCertificates(const std::string& root) {
  std::string lookedIn;
  for (const std::string_view file : kBundleFiles) {
    const std::string path = root + std::string(file);
    if (isReadableBundle(path)) return CaCertificates{path, ""};
    lookedIn += path + ", ";
  }
  for (const std::string_view directory : kDirectories) {
    const std::string path = root + std::string(directory);
    if (holdsHashedCertificate(path)) return CaCertificates{"", path};
    lookedIn += path + ", ";
  }
  lookedIn.resize(lookedIn.size() - 2);
  return Error("no CA certificates found (looked in " + lookedIn + "): set SSL_CERT_FILE or SSL_CERT_DIR");
}

}  // namespace drovix
