#include "net/quote_client.h"

#include <openssl/ssl.h>

#include <cstring>
#include <new>

char* allocateAnswerBuffer(size_t bytes) { return new (std::nothrow) char[bytes]; }

namespace {

// The port for every connection, in network byte order: the "Site" port
// setting when it names one, else the service database's https entry, else
// the well-known 443.
uint16_t sitePort(int32_t port) {
  if (port >= 1 && port <= 65535) return htons(static_cast<uint16_t>(port));
  const servent* service = getservbyname("https", "tcp");
  if (service != nullptr) return static_cast<uint16_t>(service->s_port);
  return htons(443);
}

// The host's first IPv4 address, in network byte order.
bool lookUpHost(const char* hostName, in_addr* address) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (hostName[0] == '\0' || getaddrinfo(hostName, nullptr, &hints, &found) != 0) return false;
  bool resolved = found != nullptr && found->ai_addr != nullptr;
  if (resolved) *address = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr;
  freeaddrinfo(found);
  return resolved;
}

}  // namespace

QuoteClient::QuoteClient(const QuoteSite& quoteSite, const Pacing& downloadPacing,
                         BufferAllocator allocator)
    : site(quoteSite), pacing(downloadPacing), allocateBuffer(allocator) {
  socketHandle = platform::kInvalidSocket;
  bufferCapacity = kInitialBufferCapacity;
  rawBuffer = allocateBuffer(static_cast<size_t>(bufferCapacity));
  textBuffer = allocateBuffer(static_cast<size_t>(bufferCapacity));
  ready = 1;
  tlsConnection = nullptr;
  tlsContext = nullptr;
  std::memset(&serverAddress, 0, sizeof serverAddress);

  // Without both buffers no answer can be received or converted.
  if (rawBuffer == nullptr || textBuffer == nullptr) {
    ready = 0;
    return;
  }
  if (platform::socketStartup() != 0) {
    ready = 0;
    return;
  }
  socketsStarted_ = true;
  in_addr address{};
  if (!lookUpHost(site.host.c_str(), &address)) {
    hostNotFound = 1;
    ready = 0;
    return;
  }
  serverAddress.sin_family = AF_INET;
  serverAddress.sin_addr = address;
  serverAddress.sin_port = sitePort(site.port);
  // Loads the error texts too; the library unloads everything at exit. No
  // configuration file is read: the program needs none, and the library's
  // built-in path for one (a folder of the build machine, looked for on
  // whatever drive is current on Windows) must not change how it connects.
  OPENSSL_init_ssl(OPENSSL_INIT_NO_LOAD_CONFIG | OPENSSL_INIT_LOAD_SSL_STRINGS |
                       OPENSSL_INIT_LOAD_CRYPTO_STRINGS,
                   nullptr);
  // Without trusted roots no certificate could ever be checked.
  if (!makeTlsContext()) ready = 0;
}

QuoteClient::~QuoteClient() { teardown(); }

void QuoteClient::teardown() {
  if (tornDown_) return;
  tornDown_ = true;
  // Every download closes its own connection; this only guards a client
  // that is destroyed in the middle of one.
  disconnectTls();
  if (tlsSession != nullptr) SSL_SESSION_free(tlsSession);
  tlsSession = nullptr;
  if (tlsContext != nullptr) SSL_CTX_free(tlsContext);
  tlsContext = nullptr;
  delete[] rawBuffer;
  delete[] textBuffer;
  rawBuffer = nullptr;
  textBuffer = nullptr;
  if (socketsStarted_) platform::socketCleanup();
  socketsStarted_ = false;
}
