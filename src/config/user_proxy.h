// The proxy the user's own settings name for a connection to an https
// server: the environment on POSIX (as curl reads it), the user's Internet
// settings on Windows. The rules stand apart from the calls that read those
// settings (platform/host_proxy.h), so that one host's tests hold the
// other's rules too.
#ifndef TARLOX_CONFIG_USER_PROXY_H_
#define TARLOX_CONFIG_USER_PROXY_H_

#include <functional>
#include <string>

struct UserProxy {
  // The proxy as the settings spell it ("http://user:pw@host:8080",
  // "host:3128", "[::1]:3128"), less a path, query or fragment after the
  // port of a proxy variable's value (which curl ignores); empty: a direct
  // connection.
  std::string value;
  // What named it, for a message about a value that cannot be used: the
  // variable's name ("https_proxy", "ALL_PROXY", ...); empty when the value
  // is empty or came from the Internet settings.
  std::string source;
  // The value came from the Windows Internet settings.
  bool fromInternetSettings = false;
};

// The proxy for https://`host`:`port`/ under the user's settings. Never
// fails: settings that cannot be read mean a direct connection.
UserProxy userProxyFor(const char* host, int port);

// The environment as Debian 12's curl (7.88) reads it, with `lookUp`
// standing for getenv: https_proxy, then HTTPS_PROXY, then all_proxy, then
// ALL_PROXY (the first that is set and not empty), a path after its port
// dropped ("http://h:3128/proxy/" is h:3128); no_proxy, else NO_PROXY,
// sends https://`host`:`port`/ direct when it matches (noProxyMatches).
UserProxy proxyFromEnvironment(const char* host, int port,
                               const std::function<const char*(const char* name)>& lookUp);

// curl's no_proxy for https://`host`:`port`/: entries separated by commas,
// spaces or tabs; "*" as the whole value matches every host (in a list it
// matches none). A name matches the host itself and every host under it as
// a domain ("example.com" and ".example.com" both match "example.com" and
// "www.example.com", never "badexample.com"); case does not count; a
// trailing dot on either side is ignored. An IP address matches that
// address, a CIDR range ("10.0.0.0/8", "fe80::/10") every address in it,
// never a host name. Where curl 7.88 differs, its reading could not be
// what the user meant: an IPv6 address may stand in brackets and matches
// however it is spelt ("0:0::1" is "::1"), a range included (curl compares
// an IPv6 host as text); "/0" is every address of its kind (curl: the
// address alone); an entry with a port ("localhost:8443", "[::1]:8443")
// matches a host on that port only (curl: no host at all).
bool noProxyMatches(const char* host, int port, const char* list);

// The proxy for https from a WinHTTP/Internet Options proxy list: either
// one proxy for every scheme ("host:port") or entries per scheme
// ("http=h1:80;https=h2:8080", separated by ';' or blanks): the "https="
// entry, else none (a list of other schemes only has no https proxy). The
// entry may carry its own "http://". Empty when there is none.
std::string httpsProxyFromList(const char* list);

// Whether `host` bypasses the proxy under an Internet Options bypass list:
// entries separated by ';' or blanks, '*' standing for any run of
// characters, case not counting; "<local>" matches every host name without
// a dot.
bool bypassListMatches(const char* host, const char* list);

#endif  // TARLOX_CONFIG_USER_PROXY_H_
