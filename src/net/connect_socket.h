// The bottom of a connection: a TCP socket to the first of a host's
// addresses that answers.
#ifndef TARLOX_NET_CONNECT_SOCKET_H_
#define TARLOX_NET_CONNECT_SOCKET_H_

#include <vector>

#include "net/attempt_time.h"
#include "net/site_address.h"
#include "platform/platform.h"

// Tries the addresses in their order until one takes the connection. Each
// gets an equal share of the time left for those still untried, so that an
// address that never answers cannot take the time of the ones after it;
// one that refuses at once leaves its share to the others. The socket comes
// back connected and not blocking, or kInvalidSocket.
platform::SocketHandle connectToAny(const std::vector<SiteAddress>& addresses,
                                    const AttemptTime& time);

#endif  // TARLOX_NET_CONNECT_SOCKET_H_
