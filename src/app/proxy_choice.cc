#include "app/proxy_choice.h"

#include "platform/user_proxy.h"

int32_t chooseProxy(const char* setting, const char* siteHost, int32_t sitePort, ProxyServer* out,
                    std::string* source) {
  *out = ProxyServer{};
  source->clear();
  if (isNoProxyValue(setting)) return 0;
  if (setting[0] != '\0') {
    if (parseProxyUrl(setting, out) == 0) return 0;
    *source = kProxySettingName;
    return -1;
  }
  platform::UserProxy user = platform::userProxyFor(siteHost, sitePort);
  if (user.value.empty()) return 0;
  if (parseProxyUrl(user.value.c_str(), out) == 0) return 0;
  *source = user.source;
  return -1;
}
