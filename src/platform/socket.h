// Sockets, and the clock their waits are measured with.
#ifndef TARLOX_PLATFORM_SOCKET_H_
#define TARLOX_PLATFORM_SOCKET_H_

#include <cstdint>

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#endif

namespace platform {

#ifdef _WIN32
using SocketHandle = SOCKET;
const SocketHandle kInvalidSocket = INVALID_SOCKET;
#else
using SocketHandle = int;
constexpr SocketHandle kInvalidSocket = -1;
#endif

// Starts the socket library (0 on success) and ends its use.
int socketStartup();
void socketCleanup();
int closeSocket(SocketHandle socketHandle);
// Connects the socket to the `addressLength` bytes of `address` (IPv4 or
// IPv6), giving up after `timeoutMs` milliseconds (0: no limit), and leaves
// it non-blocking, as setSocketNonBlocking does: one change of its mode,
// not a change and a change back. 0 on success, -1 on failure or time-out.
int connectNonBlocking(SocketHandle socketHandle, const sockaddr* address, int addressLength,
                       int timeoutMs);
// Makes every later send and receive on the socket return at once when it
// would block; the caller waits with waitForSocket. 0 on success, -1.
int setSocketNonBlocking(SocketHandle socketHandle);
// Waits until the socket can be read (or, with `forWriting`, written), for
// at most `timeoutMs` milliseconds. 1 when it can, 0 when the time ran out,
// -1 on failure.
int waitForSocket(SocketHandle socketHandle, bool forWriting, int timeoutMs);
// What sendSome and receiveSome return when the socket does not block and
// would have to.
constexpr int kWouldBlock = -2;
// One send or receive on a socket that does not block: the bytes moved, 0
// when the peer closed (receive only), kWouldBlock, or -1 on failure (a
// reset, say).
int sendSome(SocketHandle socketHandle, const char* bytes, int length);
int receiveSome(SocketHandle socketHandle, char* bytes, int capacity);
// A clock that only moves forward, in milliseconds from an arbitrary start.
uint64_t monotonicMilliseconds();

}  // namespace platform

#endif  // TARLOX_PLATFORM_SOCKET_H_
