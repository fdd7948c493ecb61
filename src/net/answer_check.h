// Whether an answer arrived whole: the one test that stands between a cut,
// refused or garbled download and a file that silently lacks rows.
#ifndef TARLOX_NET_ANSWER_CHECK_H_
#define TARLOX_NET_ANSWER_CHECK_H_

#include <cstdint>

// True when the `length` bytes at `answer` are a whole successful answer:
// the status line is "HTTP/1.x 200", the header ends, and the body is as
// long as a Content-Length header says; without that header, the server
// either ended with the TLS close-notify alert (`closedWithNotify`) or the
// text ends with "</html>" (blanks after it allowed).
bool answerIsWhole(const char* answer, int32_t length, bool closedWithNotify);

#endif  // TARLOX_NET_ANSWER_CHECK_H_
