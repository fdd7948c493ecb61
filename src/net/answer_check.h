// Whether an answer arrived whole: the one test that stands between a cut,
// refused or garbled download and a file that silently lacks rows.
#ifndef TARLOX_NET_ANSWER_CHECK_H_
#define TARLOX_NET_ANSWER_CHECK_H_

#include <cstdint>

// Where the page lies in a checked answer.
struct AnswerBody {
  bool whole = false;   // the answer is a whole successful answer
  int32_t start = 0;    // the body's first byte, from the answer's start
  int32_t length = 0;   // the body's length (after decoding, when chunked)
};

// Checks the `length` bytes at `answer`. The answer is whole when its
// status line is "HTTP/1.x 200", its header ends, and its body is complete:
// - with "Transfer-Encoding: chunked", every chunk arrived up to the closing
//   zero-size chunk, and every chunk-size line is well formed; the body is
//   then decoded in place (Content-Length, if any, is ignored);
// - else with Content-Length, the body is exactly that long (two headers
//   that disagree, or a value that is no plain number, make it not whole);
// - else its text ends with "</html>" (blanks after it allowed): a close of
//   the connection alone, even with the TLS close-notify, proves nothing.
// On a whole answer, `start` and `length` give the body (decoded); bytes of
// `answer` past the decoded body are left as they were. Never reads or
// writes outside the `length` bytes.
AnswerBody checkAnswer(char* answer, int32_t length);

#endif  // TARLOX_NET_ANSWER_CHECK_H_
