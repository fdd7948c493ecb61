#include "net/page_text.h"

#include <cstring>

#include "platform/platform.h"

namespace {

// Small enough that the first piece a page changes leaves most of the
// furniture before it kept, large enough that a page takes a few dozen
// conversions, not thousands.
constexpr int32_t kPieceBytes = 4096;

// Where the piece that starts at `start` ends: just after the first ASCII
// byte from its nominal end on, or at the body's end. The same bytes thus
// always give the same pieces.
int32_t pieceEnd(const unsigned char* body, int32_t start, int32_t length) {
  if (length - start <= kPieceBytes) return length;
  int32_t end = start + kPieceBytes;
  while (end < length && body[end - 1] >= 0x80) ++end;
  return end;
}

}  // namespace

void forgetPageText(PageTextMemory* memory) {
  memory->text = nullptr;
  memory->capacity = 0;
  memory->bodyTextStart = 0;
  memory->body.clear();
  memory->pieceEnds.clear();
  memory->pieceTextEnds.clear();
}

int32_t convertAnswerText(const char* answer, int32_t headerLength, int32_t bodyLength, char* text,
                          int32_t capacity, PageTextMemory* memory) {
  // A character's text never takes more bytes than the character, so with
  // room for the whole answer no piece is ever cut short; and the header
  // ends after an ASCII byte in every answer that is whole. Should either
  // not hold, the answer is converted whole, as it always was.
  bool inPieces = headerLength >= 0 && bodyLength >= 0 &&
                  static_cast<int64_t>(headerLength) + bodyLength < capacity &&
                  (headerLength == 0 || static_cast<unsigned char>(answer[headerLength - 1]) < 0x80);
  if (!inPieces) {
    forgetPageText(memory);
    return platform::convertUtf8ToShiftJis(answer, headerLength + bodyLength, text, capacity);
  }
  const char* const body = answer + headerLength;
  const unsigned char* const bodyBytes = reinterpret_cast<const unsigned char*>(body);

  // The pieces this page shares with the last one, from its start.
  size_t kept = 0;
  int32_t start = 0;
  if (memory->text == text && memory->capacity == capacity) {
    while (kept < memory->pieceEnds.size()) {
      int32_t end = pieceEnd(bodyBytes, start, bodyLength);
      if (end != memory->pieceEnds[kept] ||
          std::memcmp(body + start, memory->body.data() + start, static_cast<size_t>(end - start)) !=
              0) {
        break;
      }
      start = end;
      ++kept;
    }
  }
  int32_t keptText = kept > 0 ? memory->pieceTextEnds[kept - 1] : 0;

  // The header's text goes before the kept text, which moves when the
  // header's length changed (a longer length line, say).
  memory->headerText.resize(static_cast<size_t>(headerLength) + 1);
  int32_t headerText = platform::convertUtf8ToShiftJis(answer, headerLength, memory->headerText.data(),
                                                       headerLength + 1);
  if (keptText > 0 && headerText != memory->bodyTextStart) {
    std::memmove(text + headerText, text + memory->bodyTextStart, static_cast<size_t>(keptText));
  }
  std::memcpy(text, memory->headerText.data(), static_cast<size_t>(headerText));

  memory->pieceEnds.resize(kept);
  memory->pieceTextEnds.resize(kept);
  // The kept pieces are the same bytes as the body remembered: only the
  // rest is copied.
  const int32_t keptBytes = start;
  int32_t written = headerText + keptText;
  while (start < bodyLength) {
    int32_t end = pieceEnd(bodyBytes, start, bodyLength);
    written += platform::convertUtf8ToShiftJis(body + start, end - start, text + written,
                                               capacity - written);
    memory->pieceEnds.push_back(end);
    memory->pieceTextEnds.push_back(written - headerText);
    start = end;
  }
  text[written] = '\0';
  memory->text = text;
  memory->capacity = capacity;
  memory->bodyTextStart = headerText;
  // Room for a somewhat longer page too, so that the next page does not
  // move the copy into memory of its own.
  if (memory->body.capacity() < static_cast<size_t>(bodyLength)) {
    memory->body.reserve(static_cast<size_t>(bodyLength) + static_cast<size_t>(bodyLength) / 4);
  }
  memory->body.resize(static_cast<size_t>(bodyLength));
  std::memcpy(memory->body.data() + keptBytes, body + keptBytes,
              static_cast<size_t>(bodyLength - keptBytes));
  return written;
}
