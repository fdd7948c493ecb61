// The middle of a connection through an HTTP proxy: a CONNECT tunnel to
// the quote site, over which TLS then runs end to end.
#ifndef TARLOX_NET_PROXY_TUNNEL_H_
#define TARLOX_NET_PROXY_TUNNEL_H_

#include <cstddef>
#include <cstdint>
#include <string>

#include "config/proxy_setting.h"
#include "net/attempt_time.h"
#include "platform/platform.h"

enum class TunnelResult {
  kOpen,          // the proxy answered 2xx: the socket now reaches the site
  kFailed,        // no answer in time, a close, a reset, or any other status
  kAuthRequired,  // 407 (or 401): the proxy wants credentials it was not given
};

// Larger than any proxy's answer to CONNECT; a longer head is no answer.
constexpr size_t kProxyAnswerLimit = 16384;

// The CONNECT request for `target` ("host:port", an IPv6 host in brackets),
// with Basic credentials when the proxy has a user.
std::string connectRequest(const ProxyServer& proxy, const std::string& target);

// The status code of a proxy's answer head ("HTTP/1.x NNN ..."), or -1 when
// it has none.
int32_t proxyAnswerStatus(const std::string& head);

// Asks the proxy on the connected, non-blocking socket for a tunnel to
// `target` within the attempt's time. Reads the proxy's answer up to its
// empty line and not a byte further, so that what follows is the site's.
TunnelResult openTunnel(platform::SocketHandle socketHandle, const ProxyServer& proxy,
                        const std::string& target, const AttemptTime& time);

#endif  // TARLOX_NET_PROXY_TUNNEL_H_
