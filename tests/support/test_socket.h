// The few socket calls the local test site makes that differ between hosts
// (test_socket_posix.cc, test_socket_win32.cc).
#ifndef TARLOX_TESTS_SUPPORT_TEST_SOCKET_H_
#define TARLOX_TESTS_SUPPORT_TEST_SOCKET_H_

#include "platform/platform.h"

using TestSocket = platform::SocketHandle;

// A TCP or UDP socket that child processes do not inherit.
TestSocket openTestSocket(int type);
// The next connection on `listener`, likewise not inherited.
TestSocket acceptTestConnection(TestSocket listener);
// Waits until `first` or `second` (kInvalidSocket: none) can be read. Bit 1
// for the first, bit 2 for the second; -1 on failure.
int waitReadable(TestSocket first, TestSocket second);
// Reads and drops what the peer sent. False once the peer has closed the
// connection or it failed.
bool discardIncoming(TestSocket socket);

#endif  // TARLOX_TESTS_SUPPORT_TEST_SOCKET_H_
