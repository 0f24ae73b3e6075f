#pragma once

#include <httplib.h>

#include <memory>
#include <string>

#include "client_deadlines.h"

namespace drovix::release_service {

/// An httplib server that closes a client's connection once the client
/// misses one of `deadlines` (the request in hand may still get its 400).
/// With `certFile` and `keyPemFile` it speaks HTTPS; is_valid() says whether
/// they loaded.
std::unique_ptr<httplib::Server> makeServer(const ClientDeadlines& deadlines, const std::string& certFile = "",
                                            const std::string& keyPemFile = "");

}  // namespace drovix::release_service
