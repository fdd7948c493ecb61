// Windows sockets and the system's trusted root store.
#include <climits>
#include <string>

#include "platform/platform.h"

// wincrypt.h before the TLS library's headers: they undo the names it
// defines that clash with their own.
#include <openssl/pem.h>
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

int connectNonBlocking(SocketHandle socketHandle, const sockaddr* target, int addressLength,
                       int timeoutMs) {
  if (setSocketNonBlocking(socketHandle) != 0) return -1;
  if (connect(socketHandle, target, addressLength) == 0) return 0;
  if (WSAGetLastError() != WSAEWOULDBLOCK) return -1;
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
  int ready = select(0, nullptr, &writable, &failed, timeoutMs > 0 ? &limit : nullptr);
  int error = 0;
  int length = sizeof error;
  return ready == 1 && FD_ISSET(socketHandle, &writable) &&
                 getsockopt(socketHandle, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error),
                            &length) == 0 &&
                 error == 0
             ? 0
             : -1;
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

int sendSome(SocketHandle socketHandle, const char* bytes, int length) {
  int sent = send(socketHandle, bytes, length, 0);
  if (sent != SOCKET_ERROR) return sent;
  return WSAGetLastError() == WSAEWOULDBLOCK ? kWouldBlock : -1;
}

int receiveSome(SocketHandle socketHandle, char* bytes, int capacity) {
  int received = recv(socketHandle, bytes, capacity, 0);
  if (received != SOCKET_ERROR) return received;
  return WSAGetLastError() == WSAEWOULDBLOCK ? kWouldBlock : -1;
}

uint64_t monotonicMilliseconds() { return GetTickCount64(); }

namespace {

// The server's chain as it came (its own certificate first), in a store of
// Windows' own, so that Windows can build the path to a root from it.
PCCERT_CONTEXT windowsChainOf(X509_STORE_CTX* check, HCERTSTORE* sent) {
  *sent = CertOpenStore(CERT_STORE_PROV_MEMORY, 0, 0, CERT_STORE_CREATE_NEW_FLAG, nullptr);
  if (*sent == nullptr) return nullptr;
  PCCERT_CONTEXT leaf = nullptr;
  auto add = [&](X509* certificate, PCCERT_CONTEXT* added) {
    unsigned char* encoded = nullptr;
    int length = i2d_X509(certificate, &encoded);
    if (length <= 0) return false;
    BOOL stored =
        CertAddEncodedCertificateToStore(*sent, X509_ASN_ENCODING, encoded,
                                         static_cast<DWORD>(length), CERT_STORE_ADD_ALWAYS, added);
    OPENSSL_free(encoded);
    return stored == TRUE;
  };
  X509* server = X509_STORE_CTX_get0_cert(check);
  if (server == nullptr || !add(server, &leaf)) return nullptr;
  STACK_OF(X509)* others = X509_STORE_CTX_get0_untrusted(check);
  for (int i = 0; others != nullptr && i < sk_X509_num(others); ++i) {
    add(sk_X509_value(others, i), nullptr);
  }
  return leaf;
}

// Whether Windows trusts `leaf` as a TLS server certificate for `hostName`,
// building the path through `sent` and the system's stores. Windows fetches
// roots it does not hold yet on its own, which no copy of the store can do.
bool windowsTrusts(PCCERT_CONTEXT leaf, HCERTSTORE sent, const char* hostName) {
  int wideLength = MultiByteToWideChar(CP_ACP, 0, hostName, -1, nullptr, 0);
  if (wideLength <= 0) return false;
  std::wstring wideHost(static_cast<size_t>(wideLength), L'\0');
  MultiByteToWideChar(CP_ACP, 0, hostName, -1, wideHost.data(), wideLength);

  char serverUse[] = szOID_PKIX_KP_SERVER_AUTH;
  LPSTR uses[] = {serverUse};
  CERT_CHAIN_PARA chainPara{};
  chainPara.cbSize = sizeof chainPara;
  chainPara.RequestedUsage.dwType = USAGE_MATCH_TYPE_AND;
  chainPara.RequestedUsage.Usage.cUsageIdentifier = 1;
  chainPara.RequestedUsage.Usage.rgpszUsageIdentifier = uses;
  PCCERT_CHAIN_CONTEXT chain = nullptr;
  if (!CertGetCertificateChain(nullptr, leaf, nullptr, sent, &chainPara, 0, nullptr, &chain)) {
    return false;
  }
  SSL_EXTRA_CERT_CHAIN_POLICY_PARA sslPara{};
  sslPara.cbSize = sizeof sslPara;
  sslPara.dwAuthType = AUTHTYPE_SERVER;
  sslPara.pwszServerName = wideHost.data();
  CERT_CHAIN_POLICY_PARA policyPara{};
  policyPara.cbSize = sizeof policyPara;
  policyPara.pvExtraPolicyPara = &sslPara;
  CERT_CHAIN_POLICY_STATUS status{};
  status.cbSize = sizeof status;
  // The chain's own status too: not every implementation of the policy
  // check fails a chain that stops short of a root (Wine's does not).
  bool trusted =
      chain->TrustStatus.dwErrorStatus == CERT_TRUST_NO_ERROR &&
      CertVerifyCertificateChainPolicy(CERT_CHAIN_POLICY_SSL, chain, &policyPara, &status) &&
      status.dwError == 0;
  CertFreeCertificateChain(chain);
  return trusted;
}

// The name (or the address, in text) the connection being checked must be
// issued for, as SSL_set1_host gave it; empty when it has none.
std::string expectedName(X509_STORE_CTX* check) {
  SSL* connection = static_cast<SSL*>(
      X509_STORE_CTX_get_ex_data(check, SSL_get_ex_data_X509_STORE_CTX_idx()));
  if (connection == nullptr) return "";
  X509_VERIFY_PARAM* param = SSL_get0_param(connection);
  const char* host = X509_VERIFY_PARAM_get0_host(param, 0);
  if (host != nullptr) return host;
  char* address = X509_VERIFY_PARAM_get1_ip_asc(param);
  if (address == nullptr) return "";
  std::string text = address;
  OPENSSL_free(address);
  return text;
}

// Stands in for the library's own chain check, once per handshake.
int verifyWithWindows(X509_STORE_CTX* check, void*) {
  std::string hostName = expectedName(check);
  HCERTSTORE sent = nullptr;
  PCCERT_CONTEXT leaf = windowsChainOf(check, &sent);
  // Without a name nothing can be checked against it: never trusted.
  bool trusted = leaf != nullptr && !hostName.empty() && windowsTrusts(leaf, sent, hostName.c_str());
  if (leaf != nullptr) CertFreeCertificateContext(leaf);
  if (sent != nullptr) CertCloseStore(sent, 0);
  X509_STORE_CTX_set_error(check, trusted ? X509_V_OK : X509_V_ERR_CERT_UNTRUSTED);
  return trusted ? 1 : 0;
}

}  // namespace

int trustSystemRoots(ssl_ctx_st* context) {
  SSL_CTX_set_cert_verify_callback(context, verifyWithWindows, nullptr);
  return 0;
}

// The library would open the file itself with the C run time, whose names
// are in the system's ANSI code page: the file is read here, by the same
// wide call as every other, and its certificates handed over as bytes.
int trustRootsFile(ssl_ctx_st* context, const char* path) {
  std::string contents;
  if (readWholeFile(path, &contents) != 0 || contents.size() > INT_MAX) return -1;
  BIO* bytes = BIO_new_mem_buf(contents.data(), static_cast<int>(contents.size()));
  if (bytes == nullptr) return -1;
  STACK_OF(X509_INFO)* items = PEM_X509_INFO_read_bio(bytes, nullptr, nullptr, nullptr);
  BIO_free(bytes);
  if (items == nullptr) return -1;
  X509_STORE* store = SSL_CTX_get_cert_store(context);
  int certificates = 0;
  bool added = true;
  for (int i = 0; i < sk_X509_INFO_num(items); ++i) {
    X509_INFO* item = sk_X509_INFO_value(items, i);
    if (item->x509 != nullptr) {
      added = added && X509_STORE_add_cert(store, item->x509) == 1;
      ++certificates;
    }
    if (item->crl != nullptr) added = added && X509_STORE_add_crl(store, item->crl) == 1;
  }
  sk_X509_INFO_pop_free(items, X509_INFO_free);
  return added && certificates > 0 ? 0 : -1;
}

}  // namespace platform
