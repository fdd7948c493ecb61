// One TLS connection per download attempt, with the server's certificate
// checked against the trusted roots and the client's host name.
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include "net/quote_client.h"

namespace {

bool trustRoots(SSL_CTX* context, const std::string& caFile, const char* hostName) {
  if (!caFile.empty()) {
    return SSL_CTX_load_verify_locations(context, caFile.c_str(), nullptr) == 1;
  }
  return platform::trustSystemRoots(context, hostName) == 0;
}

bool isAddressLiteral(const char* hostName) {
  in_addr address{};
  return inet_pton(AF_INET, hostName, &address) == 1;
}

// The certificate must be issued for `hostName`; a name (not an address)
// also goes out as server name indication, so that a server with several
// names presents the right certificate.
bool nameServer(SSL* connection, const char* hostName) {
  if (SSL_set1_host(connection, hostName) != 1) return false;
  if (isAddressLiteral(hostName)) return true;
  return SSL_set_tlsext_host_name(connection, hostName) == 1;
}

}  // namespace

int32_t QuoteClient::connectTls() {
  ERR_clear_error();
  socketHandle = socket(AF_INET, SOCK_STREAM, 0);
  if (socketHandle == platform::kInvalidSocket) return -1;
  int limit = site.timeoutSec > 0 ? site.timeoutSec : 0;
  if (platform::connectWithTimeout(socketHandle, &serverAddress, limit) != 0 ||
      platform::setSocketTimeouts(socketHandle, limit) != 0) {
    return abandonConnection();
  }

  tlsContext = SSL_CTX_new(TLS_client_method());
  if (tlsContext == nullptr || !trustRoots(tlsContext, site.caFile, site.host.c_str())) {
    return abandonConnection();
  }
  SSL_CTX_set_verify(tlsContext, SSL_VERIFY_PEER, nullptr);
  tlsConnection = SSL_new(tlsContext);
  if (tlsConnection == nullptr || !nameServer(tlsConnection, site.host.c_str()) ||
      SSL_set_fd(tlsConnection, static_cast<int>(socketHandle)) != 1) {
    return abandonConnection();
  }

  // A handshake that did not finish is a failed connection, however the
  // library words it: a time limit that runs out shows as "call again" on
  // POSIX but as a failed system call on Windows, and the request must not
  // wait out the limit a second time.
  if (SSL_connect(tlsConnection) != 1) return abandonConnection();
  if (SSL_get_verify_result(tlsConnection) != X509_V_OK) return abandonConnection();
  // Verification is required, so a finished handshake has a checked
  // certificate; never go on without one.
  if (SSL_get0_peer_certificate(tlsConnection) == nullptr) return abandonConnection();
  return 0;
}

int32_t QuoteClient::abandonConnection() {
  if (tlsConnection != nullptr) SSL_free(tlsConnection);
  if (tlsContext != nullptr) SSL_CTX_free(tlsContext);
  tlsConnection = nullptr;
  tlsContext = nullptr;
  if (socketHandle != platform::kInvalidSocket) platform::closeSocket(socketHandle);
  socketHandle = platform::kInvalidSocket;
  ERR_clear_error();
  return -1;
}

int32_t QuoteClient::disconnectTls() {
  if (tlsConnection != nullptr) {
    // Sends the closing alert once; the server's answer is not waited for.
    SSL_shutdown(tlsConnection);
    SSL_free(tlsConnection);
    tlsConnection = nullptr;
  }
  if (tlsContext != nullptr) SSL_CTX_free(tlsContext);
  tlsContext = nullptr;
  if (socketHandle != platform::kInvalidSocket) platform::closeSocket(socketHandle);
  socketHandle = platform::kInvalidSocket;
  ERR_clear_error();
  return 0;
}
