#include "net/quote_client.h"

#include <openssl/ssl.h>

#include <new>
#include <string>
#include <utility>

char* allocateAnswerBuffer(size_t bytes) { return new (std::nothrow) char[bytes]; }

void releaseClientLegacy(ClientLegacy* legacy) {
  if (legacy->tlsSession != nullptr) SSL_SESSION_free(legacy->tlsSession);
  delete[] legacy->rawBuffer;
  delete[] legacy->textBuffer;
  *legacy = ClientLegacy{};
}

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

}  // namespace

QuoteClient::QuoteClient(const QuoteSite& quoteSite, const Pacing& downloadPacing,
                         BufferAllocator allocator, ssl_ctx_st* runTlsContext,
                         ClientLegacy* legacy)
    : site(quoteSite), pacing(downloadPacing), allocateBuffer(allocator) {
  socketHandle = platform::kInvalidSocket;
  if (legacy != nullptr && legacy->rawBuffer != nullptr && legacy->textBuffer != nullptr &&
      legacy->bufferCapacity >= kInitialBufferCapacity) {
    bufferCapacity = legacy->bufferCapacity;
    rawBuffer = legacy->rawBuffer;
    textBuffer = legacy->textBuffer;
    legacy->rawBuffer = nullptr;
    legacy->textBuffer = nullptr;
    pageText_ = std::move(legacy->pageText);
  } else {
    bufferCapacity = kInitialBufferCapacity;
    rawBuffer = allocateBuffer(static_cast<size_t>(bufferCapacity));
    textBuffer = allocateBuffer(static_cast<size_t>(bufferCapacity));
  }
  if (legacy != nullptr) {
    tlsSession = legacy->tlsSession;
    legacy->tlsSession = nullptr;
    releaseClientLegacy(legacy);
  }
  ready = 1;
  tlsConnection = nullptr;
  tlsContext = nullptr;
  site.host = bareHost(site.host);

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
  // Through a proxy only the proxy is looked up: the site's name is the
  // proxy's to resolve, and an office network often resolves no outside
  // name at all.
  bool throughProxy = !site.proxy.host.empty();
  const std::string& firstHop = throughProxy ? site.proxy.host : site.host;
  uint16_t siteTcpPort = sitePort(site.port);
  uint16_t port = throughProxy ? htons(static_cast<uint16_t>(site.proxy.port)) : siteTcpPort;
  tunnelTarget_ = hostAndPort(site.host, ntohs(siteTcpPort));
  if (!lookUpAddresses(firstHop.c_str(), port, &serverAddresses)) {
    hostNotFound = 1;
    ready = 0;
    return;
  }
  if (runTlsContext != nullptr && SSL_CTX_up_ref(runTlsContext) == 1) {
    tlsContext = runTlsContext;
  } else {
    tlsContext = makeSiteTlsContext(site.caFile);
  }
  // Without trusted roots no certificate could ever be checked.
  if (tlsContext == nullptr) {
    ready = 0;
    caFileUnreadable = site.caFile.empty() ? 0 : 1;
  }
}

QuoteClient::~QuoteClient() { teardown(); }

void QuoteClient::handOver(ClientLegacy* legacy) {
  disconnectTls();
  releaseClientLegacy(legacy);
  legacy->tlsSession = tlsSession;
  legacy->rawBuffer = rawBuffer;
  legacy->textBuffer = textBuffer;
  legacy->bufferCapacity = bufferCapacity;
  legacy->pageText = std::move(pageText_);
  tlsSession = nullptr;
  rawBuffer = nullptr;
  textBuffer = nullptr;
  bufferCapacity = 0;
  ready = 0;
  forgetPageText(&pageText_);
}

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
  forgetPageText(&pageText_);
  if (socketsStarted_) platform::socketCleanup();
  socketsStarted_ = false;
}
