// Reading one answer into the client's buffers, which grow as it arrives.
#include <openssl/err.h>
#include <openssl/ssl.h>

#include <cstring>
#include <memory>

#include "net/buffer_growth.h"
#include "net/quote_client.h"

namespace {

constexpr int kChunkSize = 65536;

// The most bytes the buffers can hold without growing: the longest length
// for which answerCapacityFor keeps `capacity`.
int64_t lengthBeforeGrowth(int32_t capacity) {
  int64_t longest = (2 * static_cast<int64_t>(capacity) - 1) / 3;
  while (longest > 0 && answerCapacityFor(longest, capacity) != capacity) --longest;
  return longest;
}

}  // namespace

QuoteClient::AnswerEnd QuoteClient::receiveAnswer() {
  receivedLength = 0;
  rawBuffer[0] = '\0';
  // While a whole chunk fits without the buffers growing, the library
  // writes straight into the buffer: the same reads of the same size, one
  // copy of the page fewer. Past that, the chunk takes each read and the
  // buffers grow to hold it.
  std::unique_ptr<char[]> chunk;
  // Known again only when the buffers grow.
  int64_t heldWithoutGrowth = lengthBeforeGrowth(bufferCapacity);
  for (;;) {
    bool inPlace = heldWithoutGrowth - receivedLength >= kChunkSize;
    if (!inPlace && !chunk) chunk.reset(new char[kChunkSize]);
    char* target = inPlace ? rawBuffer + receivedLength : chunk.get();
    int received = SSL_read(tlsConnection, target, kChunkSize);
    if (received <= 0) {
      // The text stays ended where the answer ends, whatever a failed read
      // left in the buffer.
      rawBuffer[receivedLength] = '\0';
      int reason = SSL_get_error(tlsConnection, received);
      if (reason == SSL_ERROR_ZERO_RETURN) return AnswerEnd::kClosed;
      if (reason == SSL_ERROR_WANT_READ || reason == SSL_ERROR_WANT_WRITE) {
        if (waitIfAsked(received)) continue;
        return AnswerEnd::kFailed;  // the attempt's time ran out
      }
      // The server closed the connection without the closing alert: the
      // answer may still be whole, just as with the alert.
      if (reason == SSL_ERROR_SSL &&
          ERR_GET_REASON(ERR_peek_error()) == SSL_R_UNEXPECTED_EOF_WHILE_READING) {
        return AnswerEnd::kClosed;
      }
      return AnswerEnd::kFailed;  // a reset or another error of the connection
    }
    // No page comes near the limit: an answer that does is no page, and
    // must not take the machine's memory before the time limit ends it.
    if (received > kAnswerSizeLimit - receivedLength) return AnswerEnd::kTooLarge;
    int32_t needed =
        answerCapacityFor(static_cast<int64_t>(receivedLength) + received, bufferCapacity);
    // Room for the limit and the NUL is all an answer can ever need.
    if (needed > kAnswerSizeLimit) needed = kAnswerSizeLimit + 1;
    // One that memory cannot hold cannot be taken whole.
    if (needed < 0) return AnswerEnd::kFailed;
    if (needed != bufferCapacity) {
      if (!growBuffers(needed)) return AnswerEnd::kFailed;
      heldWithoutGrowth = lengthBeforeGrowth(bufferCapacity);
    }
    if (!inPlace) {
      std::memcpy(rawBuffer + receivedLength, chunk.get(), static_cast<size_t>(received));
    }
    receivedLength += received;
    rawBuffer[receivedLength] = '\0';
  }
}

void QuoteClient::releaseLargeBuffers() {
  receivedLength = 0;
  // Should memory not give even the small pair, the large one stays: the
  // client can still receive.
  if (bufferCapacity > kInitialBufferCapacity) growBuffers(kInitialBufferCapacity);
  rawBuffer[0] = '\0';
}

bool QuoteClient::growBuffers(int32_t capacity) {
  // Both new buffers first, so that a failure leaves the old pair intact.
  char* raw = allocateBuffer(static_cast<size_t>(capacity));
  char* text = raw != nullptr ? allocateBuffer(static_cast<size_t>(capacity)) : nullptr;
  if (raw == nullptr || text == nullptr) {
    delete[] raw;
    return false;
  }
  // Only the received bytes: copying the old capacity would write, and so
  // make resident, pages of the new buffer that hold nothing yet.
  std::memcpy(raw, rawBuffer, static_cast<size_t>(receivedLength));
  delete[] rawBuffer;
  delete[] textBuffer;
  forgetPageText(&pageText_);
  rawBuffer = raw;
  textBuffer = text;
  bufferCapacity = capacity;
  return true;
}
