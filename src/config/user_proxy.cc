#include "config/user_proxy.h"

#include <iterator>
#include <string>
#include <string_view>

#include "config/proxy_setting.h"
#include "platform/socket.h"
#include "platform/host_proxy.h"
#include "text/ascii_text.h"

namespace {

using textcode::equalsIgnoringCase;
using textcode::lowerAscii;
using textcode::trimBlanks;

bool endsWithIgnoringCase(std::string_view text, std::string_view end) {
  return text.size() >= end.size() &&
         equalsIgnoringCase(text.substr(text.size() - end.size()), end);
}

std::string_view withoutBrackets(std::string_view text) {
  if (text.size() >= 2 && text.front() == '[' && text.back() == ']') {
    return text.substr(1, text.size() - 2);
  }
  return text;
}

std::string_view withoutTrailingDot(std::string_view text) {
  if (!text.empty() && text.back() == '.') text.remove_suffix(1);
  return text;
}

// An IP address as its bytes, so that "::1" and "0:0::1" compare equal
// and a CIDR range can be laid over it.
struct Address {
  int family = 0;  // AF_INET or AF_INET6; 0 when the text is no address
  unsigned char bytes[16] = {};
  unsigned bits() const { return family == AF_INET ? 32 : 128; }
};

Address addressOf(std::string_view text) {
  Address address;
  std::string copy(text);
  if (inet_pton(AF_INET, copy.c_str(), address.bytes) == 1) {
    address.family = AF_INET;
  } else if (inet_pton(AF_INET6, copy.c_str(), address.bytes) == 1) {
    address.family = AF_INET6;
  }
  return address;
}

// Whether the first `bits` bits of the two addresses agree.
bool samePrefix(const Address& a, const Address& b, unsigned bits) {
  for (unsigned i = 0; bits > 0; ++i) {
    unsigned taken = bits < 8 ? bits : 8;
    unsigned mask = (0xffu << (8 - taken)) & 0xffu;
    if (((a.bytes[i] ^ b.bytes[i]) & mask) != 0) return false;
    bits -= taken;
  }
  return true;
}

// A no_proxy entry taken apart: "[::1]:8443", "proxyless.example:8080",
// "10.0.0.0/8", "fe80::/10". An unbracketed entry with more than one ':'
// is an IPv6 address, which cannot carry a port.
struct NoProxyEntry {
  std::string_view host;  // the brackets left out
  bool bracketed = false;
  bool hasPort = false;
  std::string_view port;
  bool hasPrefix = false;  // a CIDR length after '/'
  std::string_view prefix;
  bool wellFormed = true;  // false: "[::1", "[::1]x"
};

NoProxyEntry splitNoProxyEntry(std::string_view entry) {
  NoProxyEntry parts;
  if (!entry.empty() && entry.front() == '[') {
    size_t close = entry.find(']');
    if (close == std::string_view::npos) {
      parts.wellFormed = false;
      return parts;
    }
    parts.bracketed = true;
    parts.host = entry.substr(1, close - 1);
    std::string_view after = entry.substr(close + 1);
    if (after.empty()) return parts;
    if (after.front() == ':') {
      parts.hasPort = true;
      parts.port = after.substr(1);
    } else if (after.front() == '/') {
      parts.hasPrefix = true;
      parts.prefix = after.substr(1);
    } else {
      parts.wellFormed = false;
    }
    return parts;
  }
  size_t slash = entry.find('/');
  if (slash != std::string_view::npos) {
    parts.hasPrefix = true;
    parts.prefix = entry.substr(slash + 1);
    entry = entry.substr(0, slash);
  }
  size_t colon = entry.find(':');
  if (colon != std::string_view::npos && entry.find(':', colon + 1) == std::string_view::npos) {
    parts.hasPort = true;
    parts.port = entry.substr(colon + 1);
    entry = entry.substr(0, colon);
  }
  parts.host = entry;
  return parts;
}

// The CIDR length as curl reads it, with atoi: the digits it starts with,
// none standing for the whole address ("10.0.0.1/" is 10.0.0.1 alone). One
// over the address's width when it is longer, which matches nothing.
unsigned prefixBits(std::string_view prefix, unsigned width) {
  size_t digits = 0;
  unsigned bits = 0;
  while (digits < prefix.size() && prefix[digits] >= '0' && prefix[digits] <= '9') {
    bits = bits * 10 + static_cast<unsigned>(prefix[digits] - '0');
    if (bits > width) return width + 1;
    ++digits;
  }
  return digits == 0 ? width : bits;
}

// An address site: the entry must be an address of the same family, or a
// range of them. curl takes an IPv4 entry as written: no brackets, no dots
// dropped ("127.0.0.1." and "[127.0.0.1]" match nothing).
bool addressEntryMatches(const Address& site, const NoProxyEntry& entry) {
  if (entry.bracketed && site.family != AF_INET6) return false;
  Address network = addressOf(entry.host);
  if (network.family != site.family) return false;
  unsigned bits = entry.hasPrefix ? prefixBits(entry.prefix, site.bits()) : site.bits();
  return bits <= site.bits() && samePrefix(site, network, bits);
}

// A named site: the entry's name matches the site itself and every name
// under it as a domain, with one leading and one trailing dot dropped.
bool nameEntryMatches(std::string_view site, const NoProxyEntry& entry) {
  // curl compares such an entry as text, which no host name equals.
  if (entry.bracketed || entry.hasPrefix) return false;
  std::string_view name = withoutTrailingDot(entry.host);
  if (!name.empty() && name.front() == '.') name.remove_prefix(1);
  if (name.empty()) return false;
  if (equalsIgnoringCase(site, name)) return true;
  return site.size() > name.size() && endsWithIgnoringCase(site, name) &&
         site[site.size() - name.size() - 1] == '.';
}

// Calls `visit` with each non-empty entry of `list`, split at any of
// `separators`, until it returns true. Whether one did.
template <typename Visit>
bool anyEntry(std::string_view list, const char* separators, Visit visit) {
  while (!list.empty()) {
    size_t end = list.find_first_of(separators);
    std::string_view entry = list.substr(0, end);
    if (!entry.empty() && visit(entry)) return true;
    if (end == std::string_view::npos) break;
    list.remove_prefix(end + 1);
  }
  return false;
}

// '*' stands for any run of characters, the empty one included; case does
// not count. A star that failed is retried one character further on, which
// keeps the match linear in practice and never recursive.
bool wildcardMatches(std::string_view pattern, std::string_view text) {
  size_t p = 0;
  size_t t = 0;
  size_t star = std::string_view::npos;
  size_t resume = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = t;
    } else if (p < pattern.size() && lowerAscii(pattern[p]) == lowerAscii(text[t])) {
      ++p;
      ++t;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      t = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

const char* firstSetAndNotEmpty(const char* const* names, size_t count,
                                const std::function<const char*(const char* name)>& lookUp,
                                const char** name) {
  for (size_t i = 0; i < count; ++i) {
    const char* value = lookUp(names[i]);
    if (value != nullptr && value[0] != '\0') {
      *name = names[i];
      return value;
    }
  }
  return nullptr;
}

}  // namespace

// An empty no_proxy counts as unset, as an empty proxy variable does, so
// that NO_PROXY still applies, as Debian 12's curl has it.
UserProxy userProxyFor(const char* host, int port) {
  if (host == nullptr || host[0] == '\0') return {};
  platform::HostProxySettings settings = platform::hostProxySettingsFor(host, port);
  if (settings.inEnvironment) return proxyFromEnvironment(host, port, platform::environmentValue);
  std::string proxy = httpsProxyFromList(settings.proxyList.c_str());
  if (proxy.empty() || bypassListMatches(host, settings.bypassList.c_str())) return {};
  UserProxy result;
  result.value = proxy;
  result.fromInternetSettings = true;
  return result;
}

UserProxy proxyFromEnvironment(const char* host, int port,
                               const std::function<const char*(const char* name)>& lookUp) {
  static const char* const kProxyNames[] = {"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"};
  static const char* const kNoProxyNames[] = {"no_proxy", "NO_PROXY"};
  UserProxy result;
  const char* name = nullptr;
  const char* value = firstSetAndNotEmpty(kProxyNames, std::size(kProxyNames), lookUp, &name);
  if (value == nullptr) return result;
  const char* noProxyName = nullptr;
  const char* noProxy =
      firstSetAndNotEmpty(kNoProxyNames, std::size(kNoProxyNames), lookUp, &noProxyName);
  if (noProxy != nullptr && noProxyMatches(host, port, noProxy)) return result;
  result.value = proxyUrlWithoutPath(value);
  result.source = name;
  return result;
}

// curl reads "*" only as the whole value: in a list, or with a blank beside
// it, it is a name like any other, which matches no host. Blanks here are
// spaces and tabs alone, as curl's: a line end stays part of its entry.
bool noProxyMatches(const char* host, int port, const char* list) {
  if (host == nullptr || list == nullptr) return false;
  if (std::string_view(list) == "*") return true;
  std::string_view hostName = withoutTrailingDot(withoutBrackets(host));
  if (hostName.empty()) return false;
  Address site = addressOf(hostName);
  return anyEntry(list, " \t,", [&](std::string_view text) {
    NoProxyEntry entry = splitNoProxyEntry(text);
    // curl matches no entry with a port; one here matches that port only,
    // which is what whoever wrote it can have meant.
    int entryPort = entry.hasPort ? portNumber(entry.port) : 0;
    bool portAgrees = !entry.hasPort || (entryPort != 0 && entryPort == port);
    return entry.wellFormed && portAgrees &&
           (site.family != 0 ? addressEntryMatches(site, entry)
                             : nameEntryMatches(hostName, entry));
  });
}

// An entry without '=' serves every scheme. When the list has both kinds,
// the https one goes first, then the first for every scheme.
std::string httpsProxyFromList(const char* list) {
  if (list == nullptr) return {};
  std::string_view forEveryScheme;
  std::string_view forHttps;
  anyEntry(list, "; \t\r\n", [&](std::string_view entry) {
    size_t equals = entry.find('=');
    if (equals == std::string_view::npos) {
      if (forEveryScheme.empty()) forEveryScheme = entry;
      return false;
    }
    if (!equalsIgnoringCase(trimBlanks(entry.substr(0, equals)), "https")) return false;
    forHttps = trimBlanks(entry.substr(equals + 1));
    return !forHttps.empty();
  });
  return std::string(forHttps.empty() ? forEveryScheme : forHttps);
}

// An IPv6 address is no host name, so "<local>" leaves it alone although it
// has no dot; a trailing dot on the host does not make it dotted either.
bool bypassListMatches(const char* host, const char* list) {
  if (host == nullptr || list == nullptr) return false;
  std::string_view hostName = withoutTrailingDot(withoutBrackets(host));
  if (hostName.empty()) return false;
  return anyEntry(list, "; \t\r\n", [&](std::string_view entry) {
    if (equalsIgnoringCase(entry, "<local>")) {
      return hostName.find('.') == std::string_view::npos &&
             hostName.find(':') == std::string_view::npos;
    }
    return wildcardMatches(withoutBrackets(entry), hostName);
  });
}
