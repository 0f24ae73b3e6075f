#pragma once

#include <chrono>
#include <cstddef>

namespace drovix::release_service {

/// How long a client may keep the service waiting for its request. No thread
/// waits on one client, but a connection and its descriptor do: without a
/// deadline, a client sending a byte every few seconds would hold them for
/// as long as it liked, and enough such clients would use up the
/// connections everyone else needs.
struct ClientDeadlines {
  /// A request's head, and a TLS handshake, must arrive whole within this.
  std::chrono::milliseconds head = std::chrono::seconds(10);
  /// The longest a body may keep the service waiting for its next kBodyStep
  /// bytes, and a client taking an answer for taking its next kBodyStep.
  std::chrono::milliseconds bodyStep = std::chrono::seconds(30);
};

/// 16 KiB in 30 s of waiting is about 550 bytes a second, a tenth of what a
/// GPRS link carries, so any link that can move a build at all keeps well
/// ahead of it and only a stalled or dribbling client falls behind. A body has
/// no limit as a whole: a multi-GiB build on a slow link takes hours, which is
/// its right, as long as it keeps coming. Only time spent waiting for the
/// client counts, so a slow disk on the service's side is not held against it.
inline constexpr std::size_t kBodyStep = 16 * 1024;

}  // namespace drovix::release_service
