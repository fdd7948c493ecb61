// One TLS connection per download attempt, with the server's certificate
// checked against the trusted roots and the client's host name. The socket
// does not block: every wait goes through waitIfAsked, so that the
// attempt's one time limit bounds the handshake, however slowly the server
// sends it.
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include "net/connect_socket.h"
#include "net/proxy_tunnel.h"
#include "net/quote_client.h"

namespace {

bool trustRoots(SSL_CTX* context, const std::string& caFile) {
  if (!caFile.empty()) {
    return platform::trustRootsFile(context, caFile.c_str()) == 0;
  }
  return platform::trustSystemRoots(context) == 0;
}

// The certificate must be issued for `hostName` (or carry the address, for
// an address); a name also goes out as server name indication, so that a
// server with several names presents the right certificate. An address
// never does: the extension carries names only.
bool nameServer(SSL* connection, const char* hostName) {
  if (SSL_set1_host(connection, hostName) != 1) return false;
  if (isAddressLiteral(hostName)) return true;
  return SSL_set_tlsext_host_name(connection, hostName) == 1;
}

}  // namespace

ssl_ctx_st* makeSiteTlsContext(const std::string& caFile) {
  // No configuration file is read: the program needs none, and the
  // library's built-in path for one (a folder of the build machine, looked
  // for on whatever drive is current on Windows) must not change how it
  // connects. Nor are the error texts loaded, thousands of them, which
  // every context would load on its first use: the program tells failures
  // apart by their codes and never shows the library's texts. Nor is the
  // library torn down at exit, freeing piece by piece what the end of the
  // process frees at once.
  OPENSSL_init_ssl(OPENSSL_INIT_NO_LOAD_CONFIG | OPENSSL_INIT_NO_LOAD_SSL_STRINGS |
                       OPENSSL_INIT_NO_LOAD_CRYPTO_STRINGS | OPENSSL_INIT_NO_ATEXIT,
                   nullptr);
  SSL_CTX* context = SSL_CTX_new(TLS_client_method());
  if (context == nullptr || !trustRoots(context, caFile)) {
    if (context != nullptr) SSL_CTX_free(context);
    ERR_clear_error();
    return nullptr;
  }
  SSL_CTX_set_verify(context, SSL_VERIFY_PEER, nullptr);
  return context;
}

void releaseSiteTlsContext(ssl_ctx_st* context) {
  if (context != nullptr) SSL_CTX_free(context);
}

AttemptTime QuoteClient::attemptTime() const {
  AttemptTime time;
  time.deadlineMs = deadlineMs;
  time.clock = clock;
  time.socketWaiter = socketWaiter;
  return time;
}

bool QuoteClient::waitIfAsked(int result) {
  int reason = SSL_get_error(tlsConnection, result);
  if (reason != SSL_ERROR_WANT_READ && reason != SSL_ERROR_WANT_WRITE) return false;
  return waitForSocketInTime(attemptTime(), socketHandle, reason == SSL_ERROR_WANT_WRITE);
}

int32_t QuoteClient::connectTls() {
  ERR_clear_error();
  certificateRejected = 0;
  connectFailedAt = AttemptStep::kConnect;
  // A client without its context cannot check a certificate: it does not
  // even connect.
  if (tlsContext == nullptr) return -1;
  proxyAuthFailed = 0;
  int limit = site.timeoutMs > 0 ? site.timeoutMs : 0;
  deadlineMs = limit > 0 ? clock() + static_cast<uint64_t>(limit) : 0;
  socketHandle = connectToAny(serverAddresses, attemptTime());
  if (socketHandle == platform::kInvalidSocket) return -1;
  if (!site.proxy.host.empty()) {
    connectFailedAt = AttemptStep::kTunnel;
    TunnelResult tunnel = openTunnel(socketHandle, site.proxy, tunnelTarget_, attemptTime());
    if (tunnel != TunnelResult::kOpen) {
      if (tunnel == TunnelResult::kAuthRequired) proxyAuthFailed = 1;
      return abandonConnection();
    }
  }

  connectFailedAt = AttemptStep::kHandshake;
  tlsConnection = SSL_new(tlsContext);
  if (tlsConnection == nullptr || !nameServer(tlsConnection, site.host.c_str()) ||
      SSL_set_fd(tlsConnection, static_cast<int>(socketHandle)) != 1) {
    return abandonConnection();
  }
  // A session the site has forgotten or refuses just gives a full
  // handshake, with the certificate checked as on the first connection.
  if (tlsSession != nullptr) SSL_set_session(tlsConnection, tlsSession);

  for (;;) {
    int handshake = SSL_connect(tlsConnection);
    if (handshake == 1) break;
    if (waitIfAsked(handshake)) continue;
    // Only a handshake that ran to its end counts; a time limit, a reset or
    // a rejected certificate all leave the connection unusable.
    if (SSL_get_verify_result(tlsConnection) != X509_V_OK) certificateRejected = 1;
    return abandonConnection();
  }
  // Verification is required, so a finished handshake has a checked
  // certificate; never go on without one.
  if (SSL_get_verify_result(tlsConnection) != X509_V_OK ||
      SSL_get0_peer_certificate(tlsConnection) == nullptr) {
    certificateRejected = 1;
    return abandonConnection();
  }
  connectFailedAt = AttemptStep::kDone;
  return 0;
}

bool QuoteClient::writeRequest(const char* request, int32_t length) {
  for (int32_t sent = 0; sent < length;) {
    int written = SSL_write(tlsConnection, request + sent, length - sent);
    if (written > 0) {
      sent += written;
      continue;
    }
    if (!waitIfAsked(written)) return false;
  }
  return true;
}

int32_t QuoteClient::abandonConnection() {
  if (tlsConnection != nullptr) SSL_free(tlsConnection);
  tlsConnection = nullptr;
  if (socketHandle != platform::kInvalidSocket) platform::closeSocket(socketHandle);
  socketHandle = platform::kInvalidSocket;
  ERR_clear_error();
  return -1;
}

int32_t QuoteClient::disconnectTls() {
  if (tlsConnection != nullptr) {
    // A connection gets here only after a verified handshake; the session
    // it ends with (TLS 1.3 sends its tickets after the handshake, so only
    // now is it known) is the one to offer next time.
    SSL_SESSION* session = SSL_get1_session(tlsConnection);
    if (session != nullptr && SSL_SESSION_is_resumable(session)) {
      if (tlsSession != nullptr) SSL_SESSION_free(tlsSession);
      tlsSession = session;
    } else if (session != nullptr) {
      SSL_SESSION_free(session);
    }
    // Sends the closing alert once; the server's answer is not waited for
    // (on a socket that does not block, a full send buffer just skips it).
    SSL_shutdown(tlsConnection);
    SSL_free(tlsConnection);
    tlsConnection = nullptr;
  }
  if (socketHandle != platform::kInvalidSocket) platform::closeSocket(socketHandle);
  socketHandle = platform::kInvalidSocket;
  ERR_clear_error();
  return 0;
}
