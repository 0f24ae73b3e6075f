#pragma once

#include <optional>
#include <string>

#include "base/result.h"

namespace drovix {

/// Where TLS takes the certificates it trusts from: a bundle file, a
/// directory of certificates named by their subject hash, or both; empty
/// for neither.
struct CaCertificates {
  std::string file;
  std::string directory;
};

/// The CA certificates of the system under `root` ("" for this machine's
/// own), where the common Linux distribution families keep theirs: the first
/// bundle file that can be read and is not empty, in the order below, or
/// else the first directory that holds a certificate under a hashed name
/// (as OpenSSL looks certificates up there); never both. Fails when there is
/// none, with one line that names every place looked in and the variables
/// that set trust instead.
///
/// Bundles: /etc/ssl/certs/ca-certificates.crt (Debian, Ubuntu, Alpine,
/// Arch, Gentoo), /etc/pki/tls/certs/ca-bundle.crt (Fedora, RHEL),
/// /etc/ssl/ca-bundle.pem (openSUSE), /etc/pki/tls/cacert.pem (OpenELEC),
/// /etc/pki/ca-trust/extracted/pem/tls-ca-bundle.pem (CentOS, RHEL 7),
/// /etc/ssl/cert.pem (Alpine, and the BSDs and macOS). Directories:
/// /etc/ssl/certs, /etc/pki/tls/certs.
Result<CaCertificates> findCaCertificates(const std::string& root = "");

/// The root under which this executable finds CA certificates when neither
/// SSL_CERT_FILE nor SSL_CERT_DIR is set ("" for the system's own), or
/// nothing when it leaves that to libcurl's default. The build decides
/// (DROVIX_FIND_CA_CERTIFICATES, ca_certificates_root.cpp); a test build
/// brings a definition of its own.
std::optional<std::string> caCertificatesRoot();

}  // namespace drovix
