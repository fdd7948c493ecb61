// Sockets and the trusted root store on POSIX systems.
#include <fcntl.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <signal.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

#include "platform/platform.h"

namespace platform {

int socketStartup() {
  // A write to a connection the server has already closed must come back
  // as a failed write, not end the process with SIGPIPE; the TLS library
  // writes with plain write(), so the signal is ignored process-wide.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  return sigaction(SIGPIPE, &ignore, nullptr) == 0 ? 0 : -1;
}

void socketCleanup() {}

int closeSocket(SocketHandle socketHandle) { return close(socketHandle) == 0 ? 0 : -1; }

int connectWithTimeout(SocketHandle socketHandle, const sockaddr_in* address, int timeoutMs) {
  const sockaddr* target = reinterpret_cast<const sockaddr*>(address);
  if (timeoutMs <= 0) {
    return connect(socketHandle, target, sizeof *address) == 0 ? 0 : -1;
  }
  int flags = fcntl(socketHandle, F_GETFL, 0);
  if (flags < 0 || fcntl(socketHandle, F_SETFL, flags | O_NONBLOCK) < 0) return -1;
  int result = -1;
  if (connect(socketHandle, target, sizeof *address) == 0) {
    result = 0;
  } else if (errno == EINPROGRESS) {
    pollfd waiting{socketHandle, POLLOUT, 0};
    int ready;
    do {
      ready = poll(&waiting, 1, timeoutMs);
    } while (ready < 0 && errno == EINTR);
    int error = 0;
    socklen_t length = sizeof error;
    if (ready == 1 && getsockopt(socketHandle, SOL_SOCKET, SO_ERROR, &error, &length) == 0 &&
        error == 0) {
      result = 0;
    }
  }
  // The TLS layer and the reads expect a blocking socket.
  if (fcntl(socketHandle, F_SETFL, flags) < 0) return -1;
  return result;
}

int setSocketNonBlocking(SocketHandle socketHandle) {
  int flags = fcntl(socketHandle, F_GETFL, 0);
  if (flags < 0 || fcntl(socketHandle, F_SETFL, flags | O_NONBLOCK) < 0) return -1;
  return 0;
}

int waitForSocket(SocketHandle socketHandle, bool forWriting, int timeoutMs) {
  uint64_t deadline =
      monotonicMilliseconds() + static_cast<uint64_t>(timeoutMs > 0 ? timeoutMs : 0);
  for (;;) {
    uint64_t now = monotonicMilliseconds();
    int left = now < deadline ? static_cast<int>(deadline - now) : 0;
    pollfd waiting{socketHandle, static_cast<short>(forWriting ? POLLOUT : POLLIN), 0};
    int ready = poll(&waiting, 1, left);
    if (ready > 0) return 1;
    if (ready == 0) return 0;
    if (errno != EINTR) return -1;
  }
}

uint64_t monotonicMilliseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u;
}

// The library checks the chain against the system's root files and the
// name set on the connection.
int trustSystemRoots(ssl_ctx_st* context, const char*) {
  return SSL_CTX_set_default_verify_paths(context) == 1 ? 0 : -1;
}

}  // namespace platform
