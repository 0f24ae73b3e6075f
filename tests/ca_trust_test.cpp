// A test build that finds the system's CA certificates itself, as a static
// release build does, against a fake service over HTTPS: the certificates
// it trusts are those laid out under a root of the test's own.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "headless_fixture.h"

namespace drovix::test_support {
namespace {

namespace fs = std::filesystem;

/// Read by the test build that finds CA certificates, never by the shipped program.
const std::string kCaRootVariable = "DROVIX_TEST_CA_ROOT";

/// "no CA certificates found (...)" for the places under `root`.
std::string noneFoundUnder(const std::string& root) {
  // Builds the message from the places in the order in which it must name them. Only the place is
  // appended to `root`, so with root /tmp/r the list begins
  // "/tmp/r/etc/ssl/certs/ca-certificates.crt, /tmp/r/etc/pki/".
  std::string places;
  for (const char* place :
       {"/etc/ssl/certs/ca-certificates.crt", "/etc/pki/tls/certs/ca-bundle.crt", "/etc/ssl/ca-bundle.pem",
        "/etc/pki/tls/cacert.pem", "/etc/pki/ca-trust/extracted/pem/tls-ca-bundle.pem", "/etc/ssl/cert.pem",
        "/etc/ssl/certs", "/etc/pki/tls/certs"}) {
    places += (places.empty() ? "" : ", ") + root + place;
  }
  return "no CA certificates found (looked in " + places + "): set SSL_CERT_FILE or SSL_CERT_DIR";
}

// Looks for the variable's name in the bytes of both programs. The second check keeps the first
// meaningful: if the name were not stored as plain text, its absence from the shipped program
// would prove nothing.
TEST(CaTrustBuildTest, OnlyTheTestBuildNamesTheRootVariable) {
  EXPECT_EQ(readFile(DROVIX_BIN).find(kCaRootVariable), std::string::npos);
  EXPECT_NE(readFile(DROVIX_TEST_BUILD_FINDING_CA_BIN).find(kCaRootVariable), std::string::npos);
}

class CaTrustTest : public HeadlessFixture {
 protected:
  /// Runs the test build that finds CA certificates under `root`.
  ProgramResult runFindingCa(const std::string& serviceUrl, const fs::path& root,
                             std::map<std::string, std::string> env) {
    // Neither emplace nor merge replaces a key that is there already, so whatever a case sets in
    // `env` wins over the values added here.
    env.emplace("DROVIX_API_KEY", kKey);
    env.emplace(kCaRootVariable, root.string());
    env.merge(testBuildEnvironment(serviceUrl));
    return runProgram(DROVIX_TEST_BUILD_FINDING_CA_BIN, {"builds/app.apk"}, env);
  }
};

TEST_F(CaTrustTest, TrustsWhatItFindsWhereTheSystemKeepsItAndNeverConnectsUnverified) {
  // The HTTPS service presents `cert`. `other` is there to be found in a trusted place while
  // vouching for nothing the service shows.
  const TestCertificate cert;
  const TestCertificate other;
  enum class Outcome { kUploads, kUntrusted, kNoneFound };
  struct Case {
    std::string name;
    std::optional<std::string> place;       // under the root, holding `cert`
    std::optional<std::string> otherPlace;  // under the root, holding `other`
    std::map<std::string, std::string> env;
    bool tls;
    Outcome want;
  };
  const fs::path trustedDir = dir_.path() / "trusted";
  fs::create_directories(trustedDir);
  // Certificates in such a directory are looked up by a file name derived from the certificate, so
  // the copy has to carry that name to be found.
  fs::copy_file(cert.certFile(), trustedDir / cert.nameInACertificateDirectory());
  const std::string hashed = "etc/ssl/certs/" + cert.nameInACertificateDirectory();
  // A variable that is set replaces the search instead of adding to it. In the last case
  // SSL_CERT_DIR names a directory that does not exist, and the matching certificate in
  // etc/ssl/cert.pem no longer helps. An empty variable counts as not set, so the search still
  // takes place. Plain HTTP needs no certificates, so finding none does not matter there.
  const Case cases[] = {
      {"its certificate where Alpine keeps the bundle", "etc/ssl/cert.pem", std::nullopt, {}, true, Outcome::kUploads},
      {"its certificate in a hashed directory", hashed, std::nullopt, {}, true, Outcome::kUploads},
      {"empty variables, which set nothing",
       "etc/ssl/cert.pem",
       std::nullopt,
       {{"SSL_CERT_FILE", ""}, {"SSL_CERT_DIR", ""}},
       true,
       Outcome::kUploads},
      {"another certificate in the first place",
       std::nullopt,
       "etc/ssl/certs/ca-certificates.crt",
       {},
       true,
       Outcome::kUntrusted},
      {"nothing", std::nullopt, std::nullopt, {}, true, Outcome::kNoneFound},
      {"nothing, over plain HTTP", std::nullopt, std::nullopt, {}, false, Outcome::kUploads},
      {"nothing, and SSL_CERT_FILE",
       std::nullopt,
       std::nullopt,
       {{"SSL_CERT_FILE", cert.certFile()}},
       true,
       Outcome::kUploads},
      {"another certificate, and SSL_CERT_DIR",
       std::nullopt,
       "etc/ssl/cert.pem",
       {{"SSL_CERT_DIR", trustedDir.string()}},
       true,
       Outcome::kUploads},
      {"its certificate, and SSL_CERT_DIR elsewhere",
       "etc/ssl/cert.pem",
       std::nullopt,
       {{"SSL_CERT_DIR", (dir_.path() / "elsewhere").string()}},
       true,
       Outcome::kUntrusted},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh root for each case, so that a certificate laid out for one cannot be found by the
    // next.
    const ScratchDirectory root("drovix-ca-root-");
    for (const auto& [place, from] : {std::pair{c.place, cert.certFile()}, std::pair{c.otherPlace, other.certFile()}}) {
      if (!place) continue;
      fs::create_directories((root.path() / *place).parent_path());
      fs::copy_file(from, root.path() / *place);
    }
    // Optional because the two kinds of service are constructed differently, with a certificate
    // and key or without.
    std::optional<FakeReleaseService> service;
    if (c.tls) service.emplace(cert.certFile(), cert.keyFile());
    else service.emplace();
    // By name, so that the name is what the certificate is checked against.
    const std::string baseUrl =
        (c.tls ? "https" : "http") + std::string("://localhost:") + std::to_string(service->port()) + kBase;

    const ProgramResult r = runFindingCa(baseUrl, root.path(), c.env);
    if (c.want == Outcome::kUploads) {
      EXPECT_EQ(r.status, 0) << r.err;
      // The key check, the signed URL, the upload and the release.
      EXPECT_EQ(service->requests().size(), 4u);
      continue;
    }
    EXPECT_EQ(r.status, 1);
    // The run has to end before a request is sent, since the key check already carries the API
    // key.
    EXPECT_TRUE(service->requests().empty());
    const std::string prefix = "API key invalid: request error: Get \"" + baseUrl + "/apiKey/healthCheck\": ";
    const std::string last = logMessages(r.err).back();
    if (c.want == Outcome::kNoneFound) {
      EXPECT_EQ(last, prefix + noneFoundUnder(root.path().string()));
    } else {
      // The cause of a failed verification is worded by the libraries, so beyond the prefix only
      // the word "certificate" is required of it.
      EXPECT_EQ(last.substr(0, prefix.size()), prefix);
      EXPECT_NE(last.find("certificate"), std::string::npos) << last;
    }
  }
}

}  // namespace
}  // namespace drovix::test_support
