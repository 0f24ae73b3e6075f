#include "options.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <fstream>
#include <string_view>

namespace drovix::release_service {
namespace {

/// Every option but --help, each followed by its value.
constexpr std::array<std::string_view, 13> kValueOptions = {
    "--host",     "--port",       "--base-path",    "--storage",      "--key",  "--key-file", "--url-ttl",
    "--max-size", "--public-url", "--head-timeout", "--body-timeout", "--cert", "--key-pem"};

bool parseUnsigned(const std::string& text, std::uint64_t max, std::uint64_t& out) {
  if (text.empty()) return false;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && end == text.data() + text.size() && out <= max;
}

std::string trimmed(const std::string& line) {
  const auto first = line.find_first_not_of(" \t\r");
  if (first == std::string::npos) return "";
  return line.substr(first, line.find_last_not_of(" \t\r") - first + 1);
}

/// Adds the keys of `path` to `keys`; false when the file cannot be read.
bool readKeyFile(const std::string& path, std::vector<std::string>& keys) {
  std::ifstream in(path);
  if (!in) return false;
  for (std::string line; std::getline(in, line);) {
    line = trimmed(line);
    if (!line.empty() && line[0] != '#') keys.push_back(line);
  }
  return !in.bad();
}

/// Takes one option of kValueOptions and its value into `o`.
Status applyOption(Options& o, const std::string& name, const std::string& value) {
  std::uint64_t number = 0;
  if (name == "--host") {
    o.host = value;
  } else if (name == "--port") {
    if (!parseUnsigned(value, 65535, number)) return Error("--port must be a number from 0 to 65535");
    o.port = static_cast<int>(number);
  } else if (name == "--base-path") {
    std::string path = value;
    while (!path.empty() && path.back() == '/') path.pop_back();
    if (!path.empty() && path[0] != '/') return Error("--base-path must start with /");
    if (path.find_first_of("?#") != std::string::npos) return Error("--base-path must not hold ? or #");
    o.basePath = path;
  } else if (name == "--storage") {
    o.storageDir = value;
  } else if (name == "--key") {
    if (value.empty()) return Error("--key must not be empty");
    o.apiKeys.push_back(value);
  } else if (name == "--key-file") {
    if (!readKeyFile(value, o.apiKeys)) return Error("cannot read key file " + value);
  } else if (name == "--url-ttl") {
    if (!parseUnsigned(value, 7 * 24 * 3600, number)) return Error("--url-ttl must be seconds, at most a week");
    o.urlTtlSeconds = static_cast<std::int64_t>(number);
  } else if (name == "--max-size") {
    if (!parseUnsigned(value, UINT64_MAX, number) || number == 0) return Error("--max-size must be a positive number");
    o.maxFileSize = number;
  } else if (name == "--public-url") {
    std::string url = value;
    while (!url.empty() && url.back() == '/') url.pop_back();
    if (url.rfind("http://", 0) != 0 && url.rfind("https://", 0) != 0) {
      return Error("--public-url must start with http:// or https://");
    }
    o.publicUrl = url;
  } else if (name == "--head-timeout" || name == "--body-timeout") {
    if (!parseUnsigned(value, 3600, number) || number == 0) {
      return Error(name + " must be seconds, from 1 to 3600");
    }
    auto& deadline = name == "--head-timeout" ? o.deadlines.head : o.deadlines.bodyStep;
    deadline = std::chrono::seconds(number);
  } else if (name == "--cert") {
    o.certFile = value;
  } else if (name == "--key-pem") {
    o.keyPemFile = value;
  }
  return {};
}

}  // namespace

std::string usage() {
  return "Usage: drovix-release-service [options]\n"
         "\n"
         "A local release service for trying and testing drovix.\n"
         "\n"
         "Options:\n"
         "  --host ADDR          address to listen on (default 127.0.0.1)\n"
         "  --port N             port to listen on, 0 for any free one (default 47630)\n"
         "  --base-path PATH     path of the API (default /api/v1/dx)\n"
         "  --storage DIR        where uploads are kept (default: a new temporary directory,\n"
         "                       removed when the service stops)\n"
         "  --key KEY            accept this API key (repeatable)\n"
         "  --key-file FILE      accept the keys in FILE, one a line (repeatable)\n"
         "  --url-ttl SECONDS    how long a signed upload address stays valid (default 900)\n"
         "  --max-size BYTES     largest accepted upload (default 2147483648)\n"
         "  --public-url URL     scheme, host and port of the upload and share addresses\n"
         "                       (default: from --host and --port)\n"
         "  --cert FILE          certificate chain (PEM); with --key-pem, serve HTTPS\n"
         "  --key-pem FILE       private key (PEM) of the certificate\n"
         "  --head-timeout SECONDS\n"
         "                       how long a request head may take to arrive (default 10)\n"
         "  --body-timeout SECONDS\n"
         "                       how long a request body may take for each 16 KiB, and a\n"
         "                       client taking an answer likewise (default 30)\n"
         "  --help               show this text\n";
}

Result<Options> parseOptions(const std::vector<std::string>& args) {
  Options o;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& name = args[i];
    if (name == "--help") {
      o.help = true;
      return o;
    }
    if (std::find(kValueOptions.begin(), kValueOptions.end(), name) == kValueOptions.end()) {
      if (name.rfind("--", 0) == 0) return Error("unknown option " + name);
      return Error("unknown argument " + name);
    }
    if (i + 1 >= args.size()) return Error("option " + name + " needs a value");
    DROVIX_TRY(applyOption(o, name, args[++i]));
  }
  if (o.apiKeys.empty()) return Error("no API key: give --key or --key-file");
  if (o.certFile.empty() != o.keyPemFile.empty()) return Error("--cert and --key-pem go together");
  return o;
}

}  // namespace drovix::release_service
