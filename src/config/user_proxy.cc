#include "config/user_proxy.h"

#include <iterator>
#include <string>
#include <string_view>

#include "platform/socket.h"
#include "platform/user_proxy.h"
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

// An IP address in a form that compares equal however it was spelt
// ("::1" and "0:0::1"); empty when `text` is no address.
std::string addressKey(std::string_view text) {
  std::string copy(text);
  in_addr address4;
  if (inet_pton(AF_INET, copy.c_str(), &address4) == 1) {
    return std::string("4") +
           std::string(reinterpret_cast<const char*>(&address4), sizeof address4);
  }
  in6_addr address6;
  if (inet_pton(AF_INET6, copy.c_str(), &address6) == 1) {
    return std::string("6") +
           std::string(reinterpret_cast<const char*>(&address6), sizeof address6);
  }
  return {};
}

// The address or name a no_proxy entry stands for: "[::1]:8080" is "::1",
// "proxy.example.com:3128" is "proxy.example.com", "10.0.0.0/8" is
// "10.0.0.0". An unbracketed entry with more than one ':' is an IPv6
// address, which cannot carry a port.
std::string_view noProxyEntryName(std::string_view entry) {
  size_t slash = entry.find('/');
  if (slash != std::string_view::npos) entry = entry.substr(0, slash);
  if (!entry.empty() && entry.front() == '[') {
    size_t close = entry.find(']');
    if (close != std::string_view::npos) return entry.substr(1, close - 1);
    return entry.substr(1);
  }
  size_t colon = entry.find(':');
  if (colon != std::string_view::npos && entry.find(':', colon + 1) == std::string_view::npos) {
    entry = entry.substr(0, colon);
  }
  return entry;
}

// Calls `visit` with each non-empty entry of `list`, split at any of
// `separators` and trimmed of blanks, until it returns true. Whether one did.
template <typename Visit>
bool anyEntry(std::string_view list, const char* separators, Visit visit) {
  while (!list.empty()) {
    size_t end = list.find_first_of(separators);
    std::string_view entry = trimBlanks(list.substr(0, end));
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
// that NO_PROXY still applies: curl's own handling of an empty one has
// differed between its versions and hosts.
UserProxy userProxyFor(const char* host, int port) {
  if (host == nullptr || host[0] == '\0') return {};
  platform::UserProxySettings settings = platform::userProxySettingsFor(host, port);
  // The port plays no part: curl's no_proxy compares names and addresses
  // only.
  if (settings.inEnvironment) return proxyFromEnvironment(host, platform::environmentValue);
  std::string proxy = httpsProxyFromList(settings.proxyList.c_str());
  if (proxy.empty() || bypassListMatches(host, settings.bypassList.c_str())) return {};
  UserProxy result;
  result.value = proxy;
  result.fromInternetSettings = true;
  return result;
}

UserProxy proxyFromEnvironment(const char* host,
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
  if (noProxy != nullptr && noProxyMatches(host, noProxy)) return result;
  result.value = value;
  result.source = name;
  return result;
}

// A "*" entry anywhere in the list matches every host, not only a list of
// "*" alone: a list that holds one can mean nothing else.
bool noProxyMatches(const char* host, const char* list) {
  if (host == nullptr || list == nullptr) return false;
  std::string_view hostName = withoutTrailingDot(withoutBrackets(host));
  if (hostName.empty()) return false;
  std::string hostAddress = addressKey(hostName);
  return anyEntry(list, ",", [&](std::string_view entry) {
    if (entry == "*") return true;
    std::string_view name = withoutTrailingDot(noProxyEntryName(entry));
    // An address matches only the same address: "2.3.4" is no domain of
    // "1.2.3.4".
    if (!hostAddress.empty()) return addressKey(name) == hostAddress;
    if (!name.empty() && name.front() == '.') name.remove_prefix(1);
    if (name.empty()) return false;
    if (equalsIgnoringCase(hostName, name)) return true;
    return hostName.size() > name.size() && endsWithIgnoringCase(hostName, name) &&
           hostName[hostName.size() - name.size() - 1] == '.';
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
