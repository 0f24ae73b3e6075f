#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/result.h"
#include "client_deadlines.h"

namespace drovix::release_service {

/// How the release service is started, from its command line.
struct Options {
  std::string host = "127.0.0.1";
  int port = 47630;                     ///< 0 picks a free port
  std::string basePath = "/api/v1/dx";  ///< no trailing slash; may be empty
  std::string storageDir;               ///< empty: a fresh directory under the temporary directory
  std::vector<std::string> apiKeys;
  std::int64_t urlTtlSeconds = 900;
  std::uint64_t maxFileSize = std::uint64_t{2} << 30;
  std::string publicUrl;  ///< scheme, host and port of the addresses handed out; empty: from host and port
  std::string certFile;   ///< with keyPemFile: serve HTTPS
  std::string keyPemFile;
  ClientDeadlines deadlines;
  bool help = false;
};

/// Reads the arguments after the program name; a bad command line gets a
/// one-line reason. Key files hold one key a line; blank lines and lines
/// starting with '#' are skipped.
Result<Options> parseOptions(const std::vector<std::string>& args);

/// The usage text printed by --help.
std::string usage();

}  // namespace drovix::release_service
