/*
 * Converts a host between its bare and its bracketed spelling and resolves it to socket addresses
 * ready for connecting. bareHost comes first: the other functions expect its result, since
 * brackets left on would be doubled in a URL and would not parse as an address.
 */
#include "net/site_address.h"

#include <cstring>

std::string bareHost(const std::string& host) {
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
    return host.substr(1, host.size() - 2);
  }
  return host;
}

std::string hostForUrl(const std::string& bareHostName) {
  // A colon marks an IPv6 address, so the argument must come without a port: "::1" with port 443
  // becomes "[::1]:443" in hostAndPort.
  if (bareHostName.find(':') != std::string::npos) return "[" + bareHostName + "]";
  return bareHostName;
}

std::string hostAndPort(const std::string& bareHostName, int32_t port) {
  return hostForUrl(bareHostName) + ":" + std::to_string(port);
}

bool isAddressLiteral(const char* bareHostName) {
  in_addr address4{};
  in6_addr address6{};
  return inet_pton(AF_INET, bareHostName, &address4) == 1 ||
         inet_pton(AF_INET6, bareHostName, &address6) == 1;
}

bool lookUpAddresses(const char* bareHostName, uint16_t portNetworkOrder,
                     std::vector<SiteAddress>* out) {
  out->clear();
  if (bareHostName[0] == '\0') return false;
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  addrinfo* found = nullptr;
  if (getaddrinfo(bareHostName, nullptr, &hints, &found) != 0) return false;
  for (const addrinfo* entry = found; entry != nullptr; entry = entry->ai_next) {
    if (entry->ai_addr == nullptr) continue;
    SiteAddress site;
    if (entry->ai_family == AF_INET && entry->ai_addrlen >= sizeof(sockaddr_in)) {
      sockaddr_in address{};
      std::memcpy(&address, entry->ai_addr, sizeof address);
      // No service was passed to getaddrinfo, so the port is filled in here, already in network
      // byte order.
      address.sin_port = portNetworkOrder;
      std::memcpy(&site.address, &address, sizeof address);
      site.length = sizeof address;
    } else if (entry->ai_family == AF_INET6 && entry->ai_addrlen >= sizeof(sockaddr_in6)) {
      sockaddr_in6 address{};
      std::memcpy(&address, entry->ai_addr, sizeof address);
      address.sin6_port = portNetworkOrder;
      std::memcpy(&site.address, &address, sizeof address);
      site.length = sizeof address;
    } else {
      continue;
    }
    out->push_back(site);
  }
  freeaddrinfo(found);
  // Entries of other families are skipped, so a successful lookup can still leave the list empty.
  return !out->empty();
}
