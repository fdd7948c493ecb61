// Whether an answer arrived whole: the one test that stands between a cut,
// refused or garbled download and a file that silently lacks rows.
#ifndef TARLOX_NET_ANSWER_CHECK_H_
#define TARLOX_NET_ANSWER_CHECK_H_

#include <cstdint>

// Where the page lies in a checked answer.
struct AnswerBody {
  bool whole = false;  // the answer is a whole successful answer
  int32_t start = 0;   // the body's first byte, from the answer's start
  int32_t length = 0;  // the body's length (after decoding, when chunked)
};

// Checks the `length` bytes at `answer`. The answer is whole when its
// status line is "HTTP/1.x 200", its header ends (at the first empty line,
// with or without CR), and its body is complete:
// - with "Transfer-Encoding: chunked", every chunk arrived, each size line
//   well formed (hex digits, extensions after ';' allowed, no size past
//   int32), each chunk's data followed by its line end, up to the closing
//   zero-size chunk, its trailers and the final empty line, with nothing
//   after it; the body is then decoded in place and Content-Length, if any,
//   is ignored. Any other Transfer-Encoding (gzip, a list, the header twice)
//   is not whole: the page could not be read;
// - else with Content-Length, the body is exactly that long (two headers
//   that disagree, or a value that is no plain number, make it not whole);
// - else its text ends with "</html>" (blanks after it allowed): a close of
//   the connection alone, even with the TLS close-notify, proves nothing.
// Line ends in the header and in the chunks' framing may be bare LFs.
// On a whole answer, `start` and `length` give the body (decoded); bytes of
// `answer` past the decoded body are left as they were. An answer that is
// not whole is left untouched; `start` and `length` then give the raw rest
// after the header when the status is 200 and the header ended, else are
// zero. Never reads or writes outside the `length` bytes.
AnswerBody checkAnswer(char* answer, int32_t length);

#endif  // TARLOX_NET_ANSWER_CHECK_H_
