// How many files, sockets and other handles the process holds open
// (open_handles_posix.cc, open_handles_win32.cc).
#ifndef TARLOX_TESTS_SUPPORT_OPEN_HANDLES_H_
#define TARLOX_TESTS_SUPPORT_OPEN_HANDLES_H_

// -1 when the host cannot tell.
int openHandleCount();

#endif  // TARLOX_TESTS_SUPPORT_OPEN_HANDLES_H_
