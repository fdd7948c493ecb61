// Sockets of either address family for the local test site and the test
// proxy, which listen on 127.0.0.1 or ::1 (loopback.cc; the calls that
// differ between hosts in loopback_posix.cc and loopback_win32.cc).
#ifndef TARLOX_TESTS_SUPPORT_LOOPBACK_H_
#define TARLOX_TESTS_SUPPORT_LOOPBACK_H_

#include <cstdint>

#include "support/test_socket.h"

// A TCP or UDP socket of `family` (AF_INET or AF_INET6) that child
// processes do not inherit.
TestSocket openFamilySocket(int family, int type);
// Ends both directions of a connection, so that a thread blocked in a read
// or a write on it returns at once.
void shutdownBoth(TestSocket socket);
// Ends only the sending direction: the peer reads the end while what it
// still sends can be read.
void shutdownSending(TestSocket socket);

// The numeric address `address` ("127.0.0.1", "::1") with `port`. False
// when it is not a numeric address.
bool numericAddress(const char* address, uint16_t port, sockaddr_storage* out, socklen_t* length);
// The port of an IPv4 or IPv6 address.
uint16_t portOf(const sockaddr_storage& address);
// A socket of the address's family bound to it (a TCP one listening), or
// kInvalidSocket. `boundPort` receives the port it got.
TestSocket openBoundTo(const char* address, uint16_t port, int type, uint16_t* boundPort);
// A TCP socket bound to a free port of `address` that never listens and
// takes no SO_REUSEADDR: a connection there is refused, and no other socket
// is given the port while it is open.
TestSocket openRefusing(const char* address, uint16_t* boundPort);
// A TCP connection to `address` at `port`, with every send and receive
// bounded by `timeoutSeconds`, or kInvalidSocket.
TestSocket connectTo(const char* address, uint16_t port, int timeoutSeconds);

// Whether a socket can bind ::1: tests that need IPv6 skip without it.
bool loopbackIpv6Available();

// Closes the socket unless it is kInvalidSocket, and marks it so.
void closeIfOpen(TestSocket* socket);
// A datagram socket on 127.0.0.1 that a server's threads wait on and
// another thread signals (raiseSignal) by sending it a datagram of its own
// address; kInvalidSocket when it cannot be had.
TestSocket openSignal();
bool raiseSignal(TestSocket signal);

#endif  // TARLOX_TESTS_SUPPORT_LOOPBACK_H_
