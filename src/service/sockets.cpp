#include "service/sockets.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace drovix {

namespace {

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

}  // namespace

int ConnectionSockets::prepare(void* self, curl_socket_t socket, curlsocktype purpose) {
#if defined(TCP_NOTSENT_LOWAT)
  ::setsockopt(socket, IPPROTO_TCP, TCP_NOTSENT_LOWAT, &kUnsentLowWater, sizeof kUnsentLowWater);
#endif
  if (purpose == CURLSOCKTYPE_IPCXN) {
    auto& sockets = *static_cast<ConnectionSockets*>(self);
    const support::MutexLock lock(sockets.mutex_);
    sockets.open_.push_back(socket);
  }
  return CURL_SOCKOPT_OK;
}

int ConnectionSockets::close(void* self, curl_socket_t socket) {
  auto& sockets = *static_cast<ConnectionSockets*>(self);
  const support::MutexLock lock(sockets.mutex_);
  std::erase(sockets.open_, socket);
  return ::close(socket);
}

void ConnectionSockets::watch(CURL* handle, int* openError) {
  curl_easy_setopt(handle, CURLOPT_OPENSOCKETFUNCTION, &openSocket);
  curl_easy_setopt(handle, CURLOPT_OPENSOCKETDATA, openError);
  curl_easy_setopt(handle, CURLOPT_SOCKOPTFUNCTION, &ConnectionSockets::prepare);
  curl_easy_setopt(handle, CURLOPT_SOCKOPTDATA, this);
  curl_easy_setopt(handle, CURLOPT_CLOSESOCKETFUNCTION, &ConnectionSockets::close);
  curl_easy_setopt(handle, CURLOPT_CLOSESOCKETDATA, this);
}

curl_socket_t ConnectionSockets::withPorts(int localPort, int peerPort) {
  const support::MutexLock lock(mutex_);
  curl_socket_t found = CURL_SOCKET_BAD;
  for (const curl_socket_t socket : open_) {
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

void ConnectionSockets::setSendAtOnce(curl_socket_t socket, bool atOnce) {
  const support::MutexLock lock(mutex_);
  if (std::find(open_.begin(), open_.end(), socket) == open_.end()) return;
  const int value = atOnce ? 1 : 0;
  ::setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &value, sizeof value);
}

void ConnectionSockets::shutDownAll() {
  const support::MutexLock lock(mutex_);
  for (const curl_socket_t socket : open_) ::shutdown(socket, SHUT_RDWR);
}

void JoinedWrites::connected(ConnectionSockets& sockets, bool tls, int localPort, int peerPort) {
  stop();
  sockets_ = &sockets;
  socket_ = tls ? sockets.withPorts(localPort, peerPort) : CURL_SOCKET_BAD;
}

void JoinedWrites::start() {
  if (joining_ || socket_ == CURL_SOCKET_BAD) return;
  sockets_->setSendAtOnce(socket_, false);
  joining_ = true;
}

void JoinedWrites::stop() {
  if (!joining_) return;
  sockets_->setSendAtOnce(socket_, true);
  joining_ = false;
}

}  // namespace drovix
