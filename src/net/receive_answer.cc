// Reading one answer into the client's buffers, which grow as it arrives.
#include <openssl/ssl.h>

#include <cstring>
#include <memory>

#include "net/buffer_growth.h"
#include "net/quote_client.h"

namespace {

constexpr int kChunkSize = 65536;

}  // namespace

void QuoteClient::receiveAnswer() {
  receivedLength = 0;
  rawBuffer[0] = '\0';
  std::unique_ptr<char[]> chunk(new char[kChunkSize]);
  for (;;) {
    // A closed connection, a read error and a time limit that ran out all
    // end the answer alike.
    int received = SSL_read(tlsConnection, chunk.get(), kChunkSize);
    if (received <= 0) break;
    int32_t needed =
        answerCapacityFor(static_cast<int64_t>(receivedLength) + received, bufferCapacity);
    // An answer too large for any buffer, or one that memory cannot hold,
    // ends here with what was kept so far.
    if (needed < 0) break;
    if (needed != bufferCapacity && !growBuffers(needed)) break;
    std::memcpy(rawBuffer + receivedLength, chunk.get(), static_cast<size_t>(received));
    receivedLength += received;
    rawBuffer[receivedLength] = '\0';
  }
}

bool QuoteClient::growBuffers(int32_t capacity) {
  // Both new buffers first, so that a failure leaves the old pair intact.
  char* raw = allocateBuffer(static_cast<size_t>(capacity));
  char* text = raw != nullptr ? allocateBuffer(static_cast<size_t>(capacity)) : nullptr;
  if (raw == nullptr || text == nullptr) {
    delete[] raw;
    return false;
  }
  std::memcpy(raw, rawBuffer, static_cast<size_t>(bufferCapacity));
  delete[] rawBuffer;
  delete[] textBuffer;
  rawBuffer = raw;
  textBuffer = text;
  bufferCapacity = capacity;
  return true;
}
