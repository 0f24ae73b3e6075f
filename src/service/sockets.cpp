#include "service/sockets.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <vector>

namespace drovix {

namespace {

/// The sockets libcurl has opened for connections and not closed yet. Guarded
/// by `openSocketsMutex`, which is also held while an option is set on one,
/// so that it cannot be closed (and its number given to another file) meanwhile.
std::mutex openSocketsMutex;
std::vector<curl_socket_t>& openSockets() {
  static auto* sockets = new std::vector<curl_socket_t>;  // never destroyed: clients may outlive main
  return *sockets;
}

int portOf(const sockaddr_storage& address) {
  if (address.ss_family == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port);
  if (address.ss_family == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6&>(address).sin6_port);
  return -1;
}

/// Opens a socket as libcurl would, and notes why one could not be made:
/// libcurl itself reads that as a server it could not reach.
curl_socket_t openSocket(void* openError, curlsocktype /*purpose*/, curl_sockaddr* address) {
  const curl_socket_t socket = ::socket(address->family, address->socktype, address->protocol);
  if (socket == CURL_SOCKET_BAD) {
    *static_cast<int*>(openError) = errno;
  } else {
    ::fcntl(socket, F_SETFD, FD_CLOEXEC);
  }
  return socket;
}

int prepareSocket(void* /*self*/, curl_socket_t socket, curlsocktype purpose) {
#if defined(TCP_NOTSENT_LOWAT)
  ::setsockopt(socket, IPPROTO_TCP, TCP_NOTSENT_LOWAT, &kUnsentLowWater, sizeof kUnsentLowWater);
#endif
  if (purpose == CURLSOCKTYPE_IPCXN) {
    const std::lock_guard lock(openSocketsMutex);
    openSockets().push_back(socket);
  }
  return CURL_SOCKOPT_OK;
}

int closeSocket(void* /*self*/, curl_socket_t socket) {
  const std::lock_guard lock(openSocketsMutex);
  std::erase(openSockets(), socket);
  return ::close(socket);
}

}  // namespace

void watchSockets(CURL* handle, int* openError) {
  curl_easy_setopt(handle, CURLOPT_OPENSOCKETFUNCTION, &openSocket);
  curl_easy_setopt(handle, CURLOPT_OPENSOCKETDATA, openError);
  curl_easy_setopt(handle, CURLOPT_SOCKOPTFUNCTION, &prepareSocket);
  curl_easy_setopt(handle, CURLOPT_CLOSESOCKETFUNCTION, &closeSocket);
}

curl_socket_t openSocketWithPorts(int localPort, int peerPort) {
  const std::lock_guard lock(openSocketsMutex);
  curl_socket_t found = CURL_SOCKET_BAD;
  for (const curl_socket_t socket : openSockets()) {
    sockaddr_storage local{};
    sockaddr_storage peer{};
    socklen_t localSize = sizeof local;
    socklen_t peerSize = sizeof peer;
    if (::getsockname(socket, reinterpret_cast<sockaddr*>(&local), &localSize) != 0 ||
        ::getpeername(socket, reinterpret_cast<sockaddr*>(&peer), &peerSize) != 0 || portOf(local) != localPort ||
        portOf(peer) != peerPort) {
      continue;
    }
    if (found != CURL_SOCKET_BAD) return CURL_SOCKET_BAD;
    found = socket;
  }
  return found;
}

void setSendAtOnce(curl_socket_t socket, bool atOnce) {
  const std::lock_guard lock(openSocketsMutex);
  if (std::find(openSockets().begin(), openSockets().end(), socket) == openSockets().end()) return;
  const int value = atOnce ? 1 : 0;
  ::setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &value, sizeof value);
}

void JoinedWrites::connected(bool tls, int localPort, int peerPort) {
  stop();
  socket_ = tls ? openSocketWithPorts(localPort, peerPort) : CURL_SOCKET_BAD;
}

void JoinedWrites::start() {
  if (joining_ || socket_ == CURL_SOCKET_BAD) return;
  setSendAtOnce(socket_, false);
  joining_ = true;
}

void JoinedWrites::stop() {
  if (!joining_) return;
  setSendAtOnce(socket_, true);
  joining_ = false;
}

}  // namespace drovix
