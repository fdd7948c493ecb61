// Sockets and the trusted root store on POSIX systems.
#include <dirent.h>
#include <fcntl.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <poll.h>
#include <signal.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>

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

int connectNonBlocking(SocketHandle socketHandle, const sockaddr* target, int addressLength,
                       int timeoutMs) {
  if (setSocketNonBlocking(socketHandle) != 0) return -1;
  if (connect(socketHandle, target, static_cast<socklen_t>(addressLength)) == 0) return 0;
  if (errno != EINPROGRESS) return -1;
  pollfd waiting{socketHandle, POLLOUT, 0};
  int ready;
  do {
    ready = poll(&waiting, 1, timeoutMs > 0 ? timeoutMs : -1);
  } while (ready < 0 && errno == EINTR);
  int error = 0;
  socklen_t length = sizeof error;
  return ready == 1 && getsockopt(socketHandle, SOL_SOCKET, SO_ERROR, &error, &length) == 0 &&
                 error == 0
             ? 0
             : -1;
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

int sendSome(SocketHandle socketHandle, const char* bytes, int length) {
  for (;;) {
    // MSG_NOSIGNAL as well as the ignored signal: a peer that has gone
    // must give a failed send, never end the process.
    ssize_t sent = send(socketHandle, bytes, static_cast<size_t>(length), MSG_NOSIGNAL);
    if (sent >= 0) return static_cast<int>(sent);
    if (errno == EINTR) continue;
    return errno == EAGAIN || errno == EWOULDBLOCK ? kWouldBlock : -1;
  }
}

int receiveSome(SocketHandle socketHandle, char* bytes, int capacity) {
  for (;;) {
    ssize_t received = recv(socketHandle, bytes, static_cast<size_t>(capacity), 0);
    if (received >= 0) return static_cast<int>(received);
    if (errno == EINTR) continue;
    return errno == EAGAIN || errno == EWOULDBLOCK ? kWouldBlock : -1;
  }
}

uint64_t monotonicMilliseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u;
}

namespace {

// Whether `folder` holds the roots under their subject hashes ("1a2b3c4d.0"),
// as c_rehash and update-ca-certificates leave them: then the library can
// read just the roots a chain needs instead of parsing the whole bundle.
bool isHashedFolder(const char* folder) {
  DIR* listing = opendir(folder);
  if (listing == nullptr) return false;
  bool hashed = false;
  while (const dirent* entry = readdir(listing)) {
    const char* name = entry->d_name;
    int hexDigits = 0;
    while (hexDigits < 8 && std::isxdigit(static_cast<unsigned char>(name[hexDigits]))) ++hexDigits;
    if (hexDigits == 8 && name[8] == '.' && std::isdigit(static_cast<unsigned char>(name[9]))) {
      hashed = true;
      break;
    }
  }
  closedir(listing);
  return hashed;
}

}  // namespace

// The library checks the chain against the system's roots and the name set
// on the connection. Where the system keeps its roots as a hashed folder,
// only that folder is used: the bundle file holds the same roots, and
// loading it parses every one of them for each run, while the folder gives
// just the roots a chain needs. A user who names a root file in
// SSL_CERT_FILE gets the library's usual places; one who names only
// folders in SSL_CERT_DIR gets exactly those.
int trustSystemRoots(ssl_ctx_st* context) {
  if (std::getenv(X509_get_default_cert_file_env()) == nullptr) {
    const char* folders = std::getenv(X509_get_default_cert_dir_env());
    if (folders != nullptr && folders[0] != '\0') {
      return SSL_CTX_load_verify_dir(context, folders) == 1 ? 0 : -1;
    }
    const char* folder = X509_get_default_cert_dir();
    if (isHashedFolder(folder)) return SSL_CTX_load_verify_dir(context, folder) == 1 ? 0 : -1;
  }
  return SSL_CTX_set_default_verify_paths(context) == 1 ? 0 : -1;
}

int trustRootsFile(ssl_ctx_st* context, const char* path) {
  return SSL_CTX_load_verify_locations(context, path, nullptr) == 1 ? 0 : -1;
}

}  // namespace platform
