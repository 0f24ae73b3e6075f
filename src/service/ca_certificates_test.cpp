#include "service/ca_certificates.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "test_helpers.h"

namespace drovix {
namespace {

namespace fs = std::filesystem;

/// One entry of a system's file tree, under the root the probe is given.
struct Entry {
  enum class Kind { kFile, kLink, kDirectory };
  Kind kind;
  std::string path;
  std::string content;  // a file's bytes, a link's target
};

Entry file(std::string path, std::string content = "-----BEGIN CERTIFICATE-----\n") {
  return {Entry::Kind::kFile, std::move(path), std::move(content)};
}
Entry link(std::string path, std::string target) { return {Entry::Kind::kLink, std::move(path), std::move(target)}; }
Entry directory(std::string path) { return {Entry::Kind::kDirectory, std::move(path), ""}; }

void make(const fs::path& root, const Entry& entry) {
  const fs::path path = root / entry.path;
  fs::create_directories(entry.kind == Entry::Kind::kDirectory ? path : path.parent_path());
  if (entry.kind == Entry::Kind::kFile) test_support::writeFile(path, entry.content);
  if (entry.kind == Entry::Kind::kLink) fs::create_symlink(entry.content, path);
}

/// "file <path>" or "directory <path>" under the root, or the error's text
/// with "{root}" for the root.
std::string found(const Result<CaCertificates>& result, const std::string& root) {
  if (!result.ok()) {
    std::string text = result.error().message();
    for (size_t at = text.find(root); at != std::string::npos; at = text.find(root, at))
      text.replace(at, root.size(), "{root}");
    return text;
  }
  const bool isFile = !result->file.empty();
  const std::string path = isFile ? result->file : result->directory;
  if (!path.starts_with(root + "/")) return "outside the root: " + path;
  return (isFile ? "file " : "directory ") + path.substr(root.size() + 1);
}

const std::string kNoneFound =
    "no CA certificates found (looked in {root}/etc/ssl/certs/ca-certificates.crt, "
    "{root}/etc/pki/tls/certs/ca-bundle.crt, {root}/etc/ssl/ca-bundle.pem, {root}/etc/pki/tls/cacert.pem, "
    "{root}/etc/pki/ca-trust/extracted/pem/tls-ca-bundle.pem, {root}/etc/ssl/cert.pem, {root}/etc/ssl/certs, "
    "{root}/etc/pki/tls/certs): set SSL_CERT_FILE or SSL_CERT_DIR";

TEST(FindCaCertificatesTest, TakesWhereEachDistributionFamilyKeepsItsCertificates) {
  struct Case {
    std::string system;
    std::vector<Entry> entries;
    std::string want;
  };
  const Case cases[] = {
      {"Debian and Ubuntu",
       {file("usr/share/ca-certificates/mozilla/Root_CA.crt"), file("etc/ssl/certs/ca-certificates.crt"),
        link("etc/ssl/certs/1a2b3c4d.0", "../../../usr/share/ca-certificates/mozilla/Root_CA.crt")},
       "file etc/ssl/certs/ca-certificates.crt"},
      {"Fedora and RHEL",
       {file("etc/pki/ca-trust/extracted/pem/tls-ca-bundle.pem"),
        link("etc/pki/tls/certs/ca-bundle.crt", "../../ca-trust/extracted/pem/tls-ca-bundle.pem"),
        link("etc/pki/tls/cert.pem", "../ca-trust/extracted/pem/tls-ca-bundle.pem")},
       "file etc/pki/tls/certs/ca-bundle.crt"},
      {"CentOS 7 without the older name",
       {file("etc/pki/ca-trust/extracted/pem/tls-ca-bundle.pem")},
       "file etc/pki/ca-trust/extracted/pem/tls-ca-bundle.pem"},
      {"openSUSE", {file("etc/ssl/ca-bundle.pem"), file("etc/ssl/certs/1a2b3c4d.0")}, "file etc/ssl/ca-bundle.pem"},
      {"Arch",
       {file("etc/ca-certificates/extracted/tls-ca-bundle.pem"),
        link("etc/ssl/certs/ca-certificates.crt", "../../ca-certificates/extracted/tls-ca-bundle.pem"),
        link("etc/ssl/cert.pem", "../ca-certificates/extracted/tls-ca-bundle.pem")},
       "file etc/ssl/certs/ca-certificates.crt"},
      {"Alpine with cert.pem only", {file("etc/ssl/cert.pem")}, "file etc/ssl/cert.pem"},
      {"a hashed directory only", {file("etc/ssl/certs/1a2b3c4d.0")}, "directory etc/ssl/certs"},
      {"a hashed directory in the second place",
       {file("etc/ssl/certs/README"), file("etc/pki/tls/certs/5e6f7a8b.1")},
       "directory etc/pki/tls/certs"},
      {"bundles that cannot be used, then one that can",
       {link("etc/ssl/certs/ca-certificates.crt", "gone.pem"), file("etc/pki/tls/certs/ca-bundle.crt", ""),
        directory("etc/ssl/ca-bundle.pem"), file("etc/ssl/cert.pem")},
       "file etc/ssl/cert.pem"},
      {"nothing", {}, kNoneFound},
      {"directories without a hashed name",
       {file("etc/ssl/certs/Root_CA.pem"), file("etc/ssl/certs/1a2b3c4d.r0"), file("etc/pki/tls/certs/1A2B3C4D.0"),
        file("etc/pki/tls/certs/1a2b3c4d.")},
       kNoneFound},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.system);
    const test_support::ScratchDirectory root("drovix-ca-root-");
    for (const Entry& entry : c.entries) make(root.path(), entry);
    EXPECT_EQ(found(findCaCertificates(root.path().string()), root.path().string()), c.want);
  }
}

}  // namespace
}  // namespace drovix
