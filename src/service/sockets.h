#pragma once

#include <curl/curl.h>

#include <vector>

#include "support/mutex.h"

namespace drovix {

/// Unsent bytes the kernel may hold before a socket counts as writable again:
/// without a bound it holds megabytes, which on a slow link leave seconds
/// after they were handed over, and progress would run ahead of the upload.
inline constexpr int kUnsentLowWater = 128 * 1024;

/// The connection sockets of one client that libcurl has opened and not
/// closed yet. Its lock is held while an option is set on one, or one is
/// shut down from another thread, so that it cannot be closed (and its
/// number given to another file) meanwhile. It must outlive the transfers
/// of the handles it watches.
class ConnectionSockets {
 public:
  ConnectionSockets() = default;
  ConnectionSockets(const ConnectionSockets&) = delete;
  ConnectionSockets& operator=(const ConnectionSockets&) = delete;

  /// Sets libcurl's socket callbacks on `handle`: every connection socket
  /// gets the unsent-bytes bound and is noted here while it is open, so that
  /// a transfer can find the socket of the connection it was given, new or
  /// reused; and `openError` gets the errno of a socket that could not be made.
  void watch(CURL* handle, int* openError);

  /// The open socket with these local and peer ports, or CURL_SOCKET_BAD
  /// when there is none or more than one.
  curl_socket_t withPorts(int localPort, int peerPort);

  /// Whether the kernel sends each write at once (TCP_NODELAY), or may hold
  /// a partial segment back until the data before it is acknowledged, so
  /// that small writes join into full segments. Does nothing to a socket
  /// that has been closed since it was found.
  void setSendAtOnce(curl_socket_t socket, bool atOnce);

  /// Shuts every open connection down both ways, from any thread: a transfer
  /// waiting on one wakes at once and fails. The sockets stay libcurl's to close.
  void shutDownAll();

 private:
  static int prepare(void* self, curl_socket_t socket, curlsocktype purpose);
  static int close(void* self, curl_socket_t socket);

  support::Mutex mutex_;
  std::vector<curl_socket_t> open_ GUARDED_BY(mutex_);
};

/// The writes of an upload body over TLS, joined into full segments while it
/// flows. TLS hands the kernel one 16 KiB record per write; sent at once,
/// each goes through the network stack on its own. While the body flows the
/// kernel may join them; the last piece and what follows it go at once
/// again, so nothing waits for an acknowledgement. Plain HTTP is left alone:
/// its writes are whole upload blocks, and holding back their tails measured
/// slower.
class JoinedWrites {
 public:
  /// The connection for a request is ready, new or reused (after a redirect,
  /// maybe another): found among `sockets` by its ports when it speaks TLS.
  void connected(ConnectionSockets& sockets, bool tls, int localPort, int peerPort);
  /// Body bytes go out: partial segments may wait.
  void start();
  /// Every write goes at once again: the body's last piece, or its end.
  void stop();

 private:
  ConnectionSockets* sockets_ = nullptr;
  curl_socket_t socket_ = CURL_SOCKET_BAD;
  bool joining_ = false;
};

}  // namespace drovix
