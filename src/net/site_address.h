// Where a connection goes: every address of a host, of both families.
#ifndef TARLOX_NET_SITE_ADDRESS_H_
#define TARLOX_NET_SITE_ADDRESS_H_

#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"

struct SiteAddress {
  sockaddr_storage address{};
  int32_t length = 0;  // bytes of `address` in use
};

// The host as the resolver and the certificate check take it: an IPv6
// address without the brackets it may be written in ("[::1]" → "::1").
std::string bareHost(const std::string& host);
// The host as it stands in a URL, a Host header or a CONNECT line: an IPv6
// address in brackets.
std::string hostForUrl(const std::string& bareHostName);
// "host:port" as a CONNECT line and messages name a place, the host as in
// a URL.
std::string hostAndPort(const std::string& bareHostName, int32_t port);

// Whether the (bare) host is an IPv4 or IPv6 address rather than a name.
bool isAddressLiteral(const char* bareHostName);

// Every address of `bareHostName` (a name or an address), IPv4 and IPv6 in
// the resolver's order (which puts the ones this machine reaches best
// first), with `portNetworkOrder`. False, and none, when there is none.
bool lookUpAddresses(const char* bareHostName, uint16_t portNetworkOrder,
                     std::vector<SiteAddress>* out);

#endif  // TARLOX_NET_SITE_ADDRESS_H_
