#include "net/proxy_tunnel.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <vector>

namespace {

std::string base64(const std::string& text) {
  std::vector<unsigned char> encoded(4 * ((text.size() + 2) / 3) + 1);
  int length = EVP_EncodeBlock(encoded.data(), reinterpret_cast<const unsigned char*>(text.data()),
                               static_cast<int>(text.size()));
  std::string result(reinterpret_cast<const char*>(encoded.data()),
                     static_cast<size_t>(length > 0 ? length : 0));
  OPENSSL_cleanse(encoded.data(), encoded.size());
  return result;
}

// Credentials leave no copy behind in freed memory.
void forget(std::string& secret) {
  if (!secret.empty()) OPENSSL_cleanse(secret.data(), secret.size());
  secret.clear();
}

bool sendAll(platform::SocketHandle socketHandle, const std::string& bytes,
             const AttemptTime& time) {
  for (size_t sent = 0; sent < bytes.size();) {
    int result = platform::sendSome(socketHandle, bytes.data() + sent,
                                    static_cast<int>(bytes.size() - sent));
    if (result > 0) {
      sent += static_cast<size_t>(result);
    } else if (result != platform::kWouldBlock || !waitForSocketInTime(time, socketHandle, true)) {
      return false;
    }
  }
  return true;
}

// The answer's head, a byte at a time: the proxy may have sent the site's
// first bytes right behind it, and those belong to TLS. Empty when it did
// not come whole in time.
std::string readHead(platform::SocketHandle socketHandle, const AttemptTime& time) {
  std::string head;
  while (head.size() < kProxyAnswerLimit) {
    char byte;
    int result = platform::receiveSome(socketHandle, &byte, 1);
    if (result == 1) {
      head += byte;
      size_t size = head.size();
      if (size >= 2 && head[size - 1] == '\n' &&
          (head[size - 2] == '\n' || (size >= 4 && head.compare(size - 4, 4, "\r\n\r\n") == 0))) {
        return head;
      }
    } else if (result != platform::kWouldBlock || !waitForSocketInTime(time, socketHandle, false)) {
      return "";
    }
  }
  return "";
}

}  // namespace

std::string connectRequest(const ProxyServer& proxy, const std::string& target) {
  std::string request = "CONNECT " + target + " HTTP/1.1\r\nHost: " + target + "\r\n";
  if (!proxy.user.empty()) {
    std::string credentials = proxy.user + ":" + proxy.password;
    std::string encoded = base64(credentials);
    request += "Proxy-Authorization: Basic " + encoded + "\r\n";
    forget(credentials);
    forget(encoded);
  }
  request += "\r\n";
  return request;
}

int32_t proxyAnswerStatus(const std::string& head) {
  // "HTTP/1.0 " or "HTTP/1.1 ", three digits, then a blank or the line's end.
  if (head.size() < 12 || head.compare(0, 7, "HTTP/1.") != 0 || head[8] != ' ') return -1;
  int32_t status = 0;
  for (size_t i = 9; i < 12; ++i) {
    if (head[i] < '0' || head[i] > '9') return -1;
    status = status * 10 + (head[i] - '0');
  }
  if (head.size() > 12 && head[12] != ' ' && head[12] != '\r' && head[12] != '\n') return -1;
  return status;
}

TunnelResult openTunnel(platform::SocketHandle socketHandle, const ProxyServer& proxy,
                        const std::string& target, const AttemptTime& time) {
  std::string request = connectRequest(proxy, target);
  bool sent = sendAll(socketHandle, request, time);
  forget(request);
  if (!sent) return TunnelResult::kFailed;
  int32_t status = proxyAnswerStatus(readHead(socketHandle, time));
  if (status >= 200 && status <= 299) return TunnelResult::kOpen;
  // 407 is the proxy's own word for "credentials wrong or missing"; some
  // proxies (Debian's tinyproxy among them) answer wrong ones with 401
  // instead. To a CONNECT only the proxy can answer, so both mean the same,
  // and neither is mended by trying again.
  if (status == 407 || status == 401) return TunnelResult::kAuthRequired;
  return TunnelResult::kFailed;
}
