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
// Waits up to `timeoutMs` (-1: no limit) until one of `count` sockets can be
// read; kInvalidSocket entries are passed over. Bit i stands for socket i;
// 0 when the time ran out, -1 on failure.
int waitReadable(const TestSocket* sockets, int count, int timeoutMs);
// Reads and drops what the peer sent. False once the peer has closed the
// connection or it failed.
bool discardIncoming(TestSocket socket);
// Bounds every later send and receive on the socket.
void setTestSocketTimeouts(TestSocket socket, int seconds);
// Bytes written to the socket that the peer has not taken yet; 0 when the
// host cannot tell.
int unsentBytes(TestSocket socket);

#endif  // TARLOX_TESTS_SUPPORT_TEST_SOCKET_H_
