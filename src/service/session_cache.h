#pragma once

#include <curl/curl.h>

namespace drovix {

/// The process's pool of open connections, TLS sessions and resolved names,
/// shared by every client: the key check's connection serves the upload
/// sequence after it, which then skips a connect, a TLS handshake and the
/// loading of the trusted certificates. Initialises libcurl on first use.
CURLSH* connectionPool();

}  // namespace drovix
