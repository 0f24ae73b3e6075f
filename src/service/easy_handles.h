#pragma once

#include <curl/curl.h>

namespace drovix {

/// A libcurl handle for a client: one an earlier client gave back, or a new
/// one on the process's session cache. A handle keeps the trusted
/// certificates it loaded for its first TLS connection, so that the key
/// check's handle, given back, serves the upload without loading them again
/// (tens of milliseconds of CPU for a system's bundle).
CURL* takeEasyHandle();

/// Gives `handle` back for the next client; it must no longer be in use.
void giveBackEasyHandle(CURL* handle);

}  // namespace drovix
