// The proxy that connections to the quote site go through: read from the
// "Site" proxy setting, or from the user's own settings (the environment on
// POSIX, the Internet settings on Windows).
#ifndef TARLOX_CONFIG_PROXY_SETTING_H_
#define TARLOX_CONFIG_PROXY_SETTING_H_

#include <cstdint>
#include <string>
#include <string_view>

// curl's default for an HTTP proxy named without a port, so that a value
// taken from https_proxy means the same proxy to both programs.
constexpr int32_t kDefaultProxyPort = 1080;

struct ProxyServer {
  std::string host;  // empty: no proxy, a direct connection; an IPv6 address without brackets
  int32_t port = kDefaultProxyPort;
  // Decoded from the value's percent escapes. No user: no credentials are
  // sent. Never printed, logged or written anywhere.
  std::string user;
  std::string password;
  // Where the proxy came from, for a message that names it: "[Site] proxy",
  // a variable's name ("https_proxy"), or Windowsのプロキシ設定 (Shift_JIS).
  std::string origin{};
};

// Reads "http://[user[:password]@]host[:port]" into `out`: the scheme may
// be left out ("host:port", as the environment often has it), an IPv6
// address stands in brackets, a path of "/" alone may follow, user and
// password may carry percent escapes ("%40" for "@"). 0, or -1 when the
// value names no usable HTTP proxy (another scheme, no host, a port outside
// 1-65535, a broken escape or "%00", a path, spaces or control
// characters); `out` is then empty.
int32_t parseProxyUrl(const char* value, ProxyServer* out);

// The port that `digits` write: 1-65535 in at most five digits, else 0.
int32_t portNumber(std::string_view digits);

// `value` less a path, query or fragment after its authority, as curl
// reads a proxy variable; a lone "/" stays, as parseProxyUrl allows it.
std::string proxyUrlWithoutPath(std::string_view value);

// Whether a "Site" proxy value asks for a direct connection whatever the
// user's own settings say: "none" in any case, blanks around it ignored
// (a hand-edited value may keep a stray one).
bool isNoProxyValue(const char* value);

#endif  // TARLOX_CONFIG_PROXY_SETTING_H_
