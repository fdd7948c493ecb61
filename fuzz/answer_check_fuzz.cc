// libFuzzer target for the check of a downloaded answer: arbitrary bytes, in
// a heap buffer of exactly their size, go to checkAnswer. Besides the
// sanitizers' checks it asserts what the download relies on: the body lies
// inside the answer; an answer that is not whole is left untouched; a whole
// answer framed by its length or its end keeps its body as the answer's
// tail; a whole chunked one is decoded into less room than it came in,
// moving nothing outside the decoded body, and its decoded body, sent again
// as a single chunk, comes back the same.
//
// Seeds: fuzz/seeds/answer_check_fuzz/ (answers with a length, in chunks,
// and ended only by "</html>").
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "net/answer_check.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

bool containsIgnoringCase(std::string_view text, std::string_view word) {
  for (size_t i = 0; i + word.size() <= text.size(); ++i) {
    size_t j = 0;
    while (j < word.size() && (text[i + j] | 0x20) == word[j]) ++j;
    if (j == word.size()) return true;
  }
  return false;
}

// The body again, as one chunk and the closing one.
void checkRoundTrip(std::string_view body) {
  char size[16];
  std::snprintf(size, sizeof size, "%zx", body.size());
  std::string answer = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
  const size_t start = answer.size();
  if (!body.empty()) answer.append(size).append("\r\n").append(body).append("\r\n");
  answer.append("0\r\n\r\n");
  AnswerBody again = checkAnswer(answer.data(), static_cast<int32_t>(answer.size()));
  check(again.whole && again.start == static_cast<int32_t>(start));
  check(std::string_view(answer.data() + again.start, static_cast<size_t>(again.length)) == body);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  // Exactly the input's size on the heap, so that AddressSanitizer sees any
  // access past the end; malloc(0) may give nothing, so at least one byte.
  char* answer = static_cast<char*>(std::malloc(size > 0 ? size : 1));
  if (size > 0) std::memcpy(answer, data, size);
  const char* input = reinterpret_cast<const char*>(data);

  AnswerBody body = checkAnswer(answer, static_cast<int32_t>(size));
  check(body.start >= 0 && body.length >= 0);
  const size_t start = static_cast<size_t>(body.start);
  const size_t end = start + static_cast<size_t>(body.length);
  check(end <= size);

  if (!body.whole || end == size) {
    // Not whole, or framed by its length or its end: nothing has moved.
    check(size == 0 || std::memcmp(answer, input, size) == 0);
  } else {
    // Only chunks are decoded, into the room between the header and the
    // answer's end; the header and the bytes past the decoded body are kept.
    check(containsIgnoringCase(std::string_view(input, start), "chunked"));
    check(std::memcmp(answer, input, start) == 0);
    check(std::memcmp(answer + end, input + end, size - end) == 0);
    checkRoundTrip(std::string_view(answer + start, end - start));
  }
  std::free(answer);
  return 0;
}
