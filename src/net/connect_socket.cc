/*
 * Tries each address on a new socket, closing failed ones; the caller owns the one returned.
 */
#include "net/connect_socket.h"

platform::SocketHandle connectToAny(const std::vector<SiteAddress>& addresses,
                                    const AttemptTime& time) {
  for (size_t i = 0; i < addresses.size(); ++i) {
    const SiteAddress& target = addresses[i];
    int share = 0;  // no limit
    int left = timeLeftMs(time);
    if (left == 0) break;
    if (left > 0) {
      // With 9000 ms and three addresses, the first gets 3000; if it refuses at once, the second
      // gets about 4500.
      share = left / static_cast<int>(addresses.size() - i);
      // Fewer milliseconds than addresses divide to 0, which would lift the limit.
      if (share <= 0) share = left;
    }
    platform::SocketHandle socketHandle = socket(target.address.ss_family, SOCK_STREAM, 0);
    if (socketHandle == platform::kInvalidSocket) continue;
    if (platform::connectNonBlocking(socketHandle,
                                     reinterpret_cast<const sockaddr*>(&target.address),
                                     target.length, share) == 0) {
      return socketHandle;
    }
    platform::closeSocket(socketHandle);
  }
  return platform::kInvalidSocket;
}
