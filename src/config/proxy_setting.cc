#include "config/proxy_setting.h"

#include <string>
#include <string_view>

#include "platform/socket.h"
#include "text/ascii_text.h"

namespace {

using textcode::equalsIgnoringCase;

bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool isDigit(char c) { return c >= '0' && c <= '9'; }

int hexValue(char c) {
  if (isDigit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A NUL cannot be told from the end of the C strings the credentials pass
// through on their way into the request, so "%00" is as broken as "%4".
bool percentDecode(std::string_view text, std::string* out) {
  out->clear();
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      *out += text[i];
      continue;
    }
    if (i + 2 >= text.size()) return false;
    int high = hexValue(text[i + 1]);
    int low = hexValue(text[i + 2]);
    if (high < 0 || low < 0 || (high == 0 && low == 0)) return false;
    *out += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return true;
}

// The scheme is only what stands before "://" and looks like a scheme, so
// that "user:pw@host" and "host:3128" are read as having none.
void splitScheme(std::string_view value, std::string_view* scheme, std::string_view* rest) {
  *scheme = {};
  *rest = value;
  size_t separator = value.find("://");
  if (separator == std::string_view::npos || separator == 0 || !isAsciiLetter(value[0])) return;
  for (size_t i = 1; i < separator; ++i) {
    char c = value[i];
    if (!isAsciiLetter(c) && !isDigit(c) && c != '+' && c != '-' && c != '.') return;
  }
  *scheme = value.substr(0, separator);
  *rest = value.substr(separator + 3);
}

bool isNameCharacter(char c) {
  return isAsciiLetter(c) || isDigit(c) || c == '-' || c == '.' || c == '_';
}

// A host of digits and dots alone can only be meant as an IPv4 address, so
// "10.0.0.256" is refused here rather than sent to the resolver as a name.
bool validHostName(std::string_view host) {
  if (host.empty()) return false;
  bool digitsAndDots = true;
  for (char c : host) {
    if (!isNameCharacter(c)) return false;
    if (!isDigit(c) && c != '.') digitsAndDots = false;
  }
  if (!digitsAndDots) return true;
  in_addr address;
  return inet_pton(AF_INET, std::string(host).c_str(), &address) == 1;
}

bool parsePort(std::string_view digits, int32_t* port) {
  int32_t value = portNumber(digits);
  if (value == 0) return false;
  *port = value;
  return true;
}

bool hasBlankOrControl(std::string_view value) {
  for (char c : value) {
    unsigned char byte = static_cast<unsigned char>(c);
    if (byte <= 0x20 || byte == 0x7f) return true;
  }
  return false;
}

// host[:port], or [IPv6][:port].
bool parseHostAndPort(std::string_view text, ProxyServer* out) {
  std::string_view portText;
  bool hasPort = false;
  if (!text.empty() && text[0] == '[') {
    size_t close = text.find(']');
    if (close == std::string_view::npos) return false;
    std::string address(text.substr(1, close - 1));
    in6_addr address6;
    if (inet_pton(AF_INET6, address.c_str(), &address6) != 1) return false;
    out->host = address;
    std::string_view after = text.substr(close + 1);
    if (!after.empty()) {
      if (after[0] != ':') return false;
      hasPort = true;
      portText = after.substr(1);
    }
  } else {
    size_t colon = text.find(':');
    std::string_view name = text.substr(0, colon);
    if (!validHostName(name)) return false;
    out->host = std::string(name);
    if (colon != std::string_view::npos) {
      hasPort = true;
      portText = text.substr(colon + 1);
    }
  }
  if (hasPort) return parsePort(portText, &out->port);
  out->port = kDefaultProxyPort;
  return true;
}

bool parse(std::string_view value, ProxyServer* out) {
  if (value.empty() || hasBlankOrControl(value)) return false;
  std::string_view scheme;
  std::string_view rest;
  splitScheme(value, &scheme, &rest);
  // An https or SOCKS proxy speaks another protocol to us than the plain
  // CONNECT we send: better refused than tried and failed obscurely.
  if (!scheme.empty() && !equalsIgnoringCase(scheme, "http")) return false;

  // The authority ends where a path, query or fragment would start; of
  // those only a lone "/" may follow it.
  size_t end = rest.find_first_of("/?#");
  std::string_view authority = rest.substr(0, end);
  if (end != std::string_view::npos && rest.substr(end) != "/") return false;

  // The last '@', so that an unescaped '@' in the user name still leaves
  // the host whole.
  size_t at = authority.rfind('@');
  if (at != std::string_view::npos) {
    std::string_view userInfo = authority.substr(0, at);
    size_t colon = userInfo.find(':');
    if (!percentDecode(userInfo.substr(0, colon), &out->user)) return false;
    if (colon != std::string_view::npos &&
        !percentDecode(userInfo.substr(colon + 1), &out->password)) {
      return false;
    }
    authority = authority.substr(at + 1);
  }
  return parseHostAndPort(authority, out);
}

}  // namespace

int32_t portNumber(std::string_view digits) {
  if (digits.empty() || digits.size() > 5) return 0;
  int32_t value = 0;
  for (char c : digits) {
    if (!isDigit(c)) return 0;
    value = value * 10 + (c - '0');
  }
  return value <= 65535 ? value : 0;
}

// curl's reading of a proxy variable: "http://proxy:3128/proxy/", copied
// from some setup's notes, names proxy:3128. A value with a blank or a
// control character stays whole, so that parseProxyUrl refuses it as curl
// refuses it.
std::string proxyUrlWithoutPath(std::string_view value) {
  if (hasBlankOrControl(value)) return std::string(value);
  std::string_view scheme;
  std::string_view rest;
  splitScheme(value, &scheme, &rest);
  size_t end = rest.find_first_of("/?#");
  if (end == std::string_view::npos || rest.substr(end) == "/") return std::string(value);
  return std::string(value.substr(0, value.size() - rest.size() + end));
}

int32_t parseProxyUrl(const char* value, ProxyServer* out) {
  *out = ProxyServer{};
  if (value == nullptr || !parse(value, out)) {
    *out = ProxyServer{};
    return -1;
  }
  return 0;
}

bool isNoProxyValue(const char* value) {
  if (value == nullptr) return false;
  std::string_view text(value);
  size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return false;
  size_t last = text.find_last_not_of(" \t");
  return equalsIgnoringCase(text.substr(first, last - first + 1), "none");
}
