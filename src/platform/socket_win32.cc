// Windows sockets and the system's trusted root store.
#include "platform/platform.h"

// wincrypt.h before the TLS library's headers: they undo the names it
// defines that clash with their own.
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <wincrypt.h>

namespace platform {

int socketStartup() {
  WSADATA information;
  return WSAStartup(MAKEWORD(2, 0), &information) == 0 ? 0 : -1;
}

void socketCleanup() { WSACleanup(); }

int closeSocket(SocketHandle socketHandle) { return closesocket(socketHandle) == 0 ? 0 : -1; }

int connectWithTimeout(SocketHandle socketHandle, const sockaddr_in* address, int timeoutMs) {
  const sockaddr* target = reinterpret_cast<const sockaddr*>(address);
  if (timeoutMs <= 0) {
    return connect(socketHandle, target, sizeof *address) == 0 ? 0 : -1;
  }
  u_long nonBlocking = 1;
  if (ioctlsocket(socketHandle, FIONBIO, &nonBlocking) != 0) return -1;
  int result = -1;
  if (connect(socketHandle, target, sizeof *address) == 0) {
    result = 0;
  } else if (WSAGetLastError() == WSAEWOULDBLOCK) {
    fd_set writable;
    fd_set failed;
    FD_ZERO(&writable);
    FD_ZERO(&failed);
    FD_SET(socketHandle, &writable);
    FD_SET(socketHandle, &failed);
    timeval limit{};
    limit.tv_sec = timeoutMs / 1000;
    limit.tv_usec = (timeoutMs % 1000) * 1000;
    // The first argument is ignored by Windows sockets.
    int ready = select(0, nullptr, &writable, &failed, &limit);
    int error = 0;
    int length = sizeof error;
    if (ready == 1 && FD_ISSET(socketHandle, &writable) &&
        getsockopt(socketHandle, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &length) ==
            0 &&
        error == 0) {
      result = 0;
    }
  }
  // The TLS layer and the reads expect a blocking socket.
  u_long blocking = 0;
  if (ioctlsocket(socketHandle, FIONBIO, &blocking) != 0) return -1;
  return result;
}

int setSocketNonBlocking(SocketHandle socketHandle) {
  u_long nonBlocking = 1;
  return ioctlsocket(socketHandle, FIONBIO, &nonBlocking) == 0 ? 0 : -1;
}

int waitForSocket(SocketHandle socketHandle, bool forWriting, int timeoutMs) {
  fd_set ready;
  FD_ZERO(&ready);
  FD_SET(socketHandle, &ready);
  timeval limit{};
  int left = timeoutMs > 0 ? timeoutMs : 0;
  limit.tv_sec = left / 1000;
  limit.tv_usec = (left % 1000) * 1000;
  // The first argument is ignored by Windows sockets.
  int result = forWriting ? select(0, nullptr, &ready, nullptr, &limit)
                          : select(0, &ready, nullptr, nullptr, &limit);
  if (result == SOCKET_ERROR) return -1;
  return result > 0 ? 1 : 0;
}

uint64_t monotonicMilliseconds() { return GetTickCount64(); }

int loadSystemTrustedRoots(ssl_ctx_st* context) {
  X509_STORE* trusted = SSL_CTX_get_cert_store(context);
  HCERTSTORE systemStore = CertOpenSystemStoreA(0, "ROOT");
  if (trusted == nullptr || systemStore == nullptr) {
    if (systemStore != nullptr) CertCloseStore(systemStore, 0);
    return -1;
  }
  int added = 0;
  PCCERT_CONTEXT certificate = nullptr;
  while ((certificate = CertEnumCertificatesInStore(systemStore, certificate)) != nullptr) {
    const unsigned char* encoded = certificate->pbCertEncoded;
    X509* root = d2i_X509(nullptr, &encoded, static_cast<long>(certificate->cbCertEncoded));
    if (root == nullptr) continue;
    // A root that is already in the store is no failure.
    if (X509_STORE_add_cert(trusted, root) == 1) ++added;
    X509_free(root);
  }
  CertCloseStore(systemStore, 0);
  return added > 0 ? 0 : -1;
}

}  // namespace platform
