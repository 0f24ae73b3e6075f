#pragma once

#include <curl/curl.h>

namespace drovix {

/// The process's TLS sessions and resolved names, shared by every client:
/// each request has a connection of its own, and each after the first
/// resumes the first one's TLS session instead of a full handshake and
/// looks no name up again. Initialises libcurl on first use.
CURLSH* sessionCache();

}  // namespace drovix
