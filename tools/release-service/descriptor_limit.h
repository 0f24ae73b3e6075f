#pragma once

#include <cstddef>

namespace drovix::release_service {

/// Raises this process's limit of open descriptors as far as the system lets
/// it, up to `wanted`: every client connection holds one, and the usual soft
/// limit (1024 on Linux, 256 on macOS) is far below the hard one.
void raiseDescriptorLimit(size_t wanted);

/// How many descriptors this process may have open.
size_t descriptorLimit();

}  // namespace drovix::release_service
