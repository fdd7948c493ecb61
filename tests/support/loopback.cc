/*
 * Opens and connects TCP and UDP sockets on numeric IPv4 or IPv6 addresses. Each opener has
 * numericAddress build the socket address, then takes a socket of that address's family; a failure
 * at a later step closes the socket and yields kInvalidSocket, so callers have one value to test.
 * A socket that is returned belongs to the caller, who can end it through closeIfOpen.
 */
#include "support/loopback.h"

#include <cstring>

#include "platform/platform.h"

bool numericAddress(const char* address, uint16_t port, sockaddr_storage* out, socklen_t* length) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_flags = AI_NUMERICHOST;
  addrinfo* found = nullptr;
  if (getaddrinfo(address, nullptr, &hints, &found) != 0 || found == nullptr) return false;
  bool usable = found->ai_addrlen <= sizeof *out &&
                (found->ai_family == AF_INET || found->ai_family == AF_INET6);
  if (usable) {
    *out = sockaddr_storage{};
    std::memcpy(out, found->ai_addr, found->ai_addrlen);
    *length = static_cast<socklen_t>(found->ai_addrlen);
    // getaddrinfo was given no service, so the port is still zero here and is filled in by hand,
    // in network byte order.
    if (found->ai_family == AF_INET) {
      reinterpret_cast<sockaddr_in*>(out)->sin_port = htons(port);
    } else {
      reinterpret_cast<sockaddr_in6*>(out)->sin6_port = htons(port);
    }
  }
  freeaddrinfo(found);
  return usable;
}

uint16_t portOf(const sockaddr_storage& address) {
  if (address.ss_family == AF_INET6) {
    return ntohs(reinterpret_cast<const sockaddr_in6*>(&address)->sin6_port);
  }
  return ntohs(reinterpret_cast<const sockaddr_in*>(&address)->sin_port);
}

namespace {

TestSocket openBound(const char* address, uint16_t port, int type, bool listening,
                     uint16_t* boundPort) {
  sockaddr_storage bound{};
  socklen_t length = 0;
  if (!numericAddress(address, port, &bound, &length)) return platform::kInvalidSocket;
  TestSocket socket = openFamilySocket(bound.ss_family, type);
  if (socket == platform::kInvalidSocket) return socket;
  // A listener's port is taken again (the site's listenAgain()) while
  // closed connections of the first listener may still linger on it.
  if (listening) {
    int reuse = 1;
    setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&reuse),
               sizeof reuse);
  }
  // With port 0 the system picks a free port at bind; getsockname then overwrites bound with the
  // real one, which boundPort reports.
  socklen_t boundLength = sizeof bound;
  if (bind(socket, reinterpret_cast<const sockaddr*>(&bound), length) != 0 ||
      (listening && listen(socket, 16) != 0) ||
      getsockname(socket, reinterpret_cast<sockaddr*>(&bound), &boundLength) != 0) {
    platform::closeSocket(socket);
    return platform::kInvalidSocket;
  }
  *boundPort = portOf(bound);
  return socket;
}

}  // namespace

TestSocket openBoundTo(const char* address, uint16_t port, int type, uint16_t* boundPort) {
  return openBound(address, port, type, type == SOCK_STREAM, boundPort);
}

// Bound but never listening: the port stays taken while the socket is open, yet TCP connections to
// it are refused.
TestSocket openRefusing(const char* address, uint16_t* boundPort) {
  return openBound(address, 0, SOCK_STREAM, false, boundPort);
}

TestSocket connectTo(const char* address, uint16_t port, int timeoutSeconds) {
  sockaddr_storage target{};
  socklen_t length = 0;
  if (!numericAddress(address, port, &target, &length)) return platform::kInvalidSocket;
  TestSocket socket = openFamilySocket(target.ss_family, SOCK_STREAM);
  if (socket == platform::kInvalidSocket) return socket;
  setTestSocketTimeouts(socket, timeoutSeconds);
  if (connect(socket, reinterpret_cast<const sockaddr*>(&target), length) != 0) {
    platform::closeSocket(socket);
    return platform::kInvalidSocket;
  }
  return socket;
}

// A trial listener on ::1 decides; port 0 keeps a busy port from passing for missing IPv6.
bool loopbackIpv6Available() {
  platform::socketStartup();
  uint16_t port = 0;
  TestSocket socket = openBoundTo("::1", 0, SOCK_STREAM, &port);
  if (socket == platform::kInvalidSocket) return false;
  platform::closeSocket(socket);
  return true;
}

void closeIfOpen(TestSocket* socket) {
  if (*socket != platform::kInvalidSocket) platform::closeSocket(*socket);
  *socket = platform::kInvalidSocket;
}

TestSocket openSignal() {
  uint16_t ignored = 0;
  return openBoundTo("127.0.0.1", 0, SOCK_DGRAM, &ignored);
}

// The socket sends one byte to its own address, which makes it readable and so wakes a select or
// poll on it. A sockaddr_in suffices because openSignal binds to 127.0.0.1.
bool raiseSignal(TestSocket signal) {
  sockaddr_in address{};
  socklen_t length = sizeof address;
  if (getsockname(signal, reinterpret_cast<sockaddr*>(&address), &length) != 0) return false;
  char wake = 1;
  return sendto(signal, &wake, 1, 0, reinterpret_cast<const sockaddr*>(&address), length) == 1;
}
