/*
 * Tries the sources in order of rank and stops at the first that has a value, even one that cannot
 * be parsed: a mistyped setting ends in -1 and does not fall through to the user's own proxy.
 */
#include "app/proxy_choice.h"

#include "config/console_texts.h"
#include "config/user_proxy.h"

int32_t chooseProxy(const char* setting, const char* siteHost, int32_t sitePort, ProxyServer* out,
                    std::string* source, bool* internetSettings) {
  *out = ProxyServer{};
  source->clear();
  *internetSettings = false;
  if (isNoProxyValue(setting)) return 0;
  if (setting[0] != '\0') {
    if (parseProxyUrl(setting, out) == 0) {
      out->origin = kProxySettingName;
      return 0;
    }
    *source = kProxySettingName;
    return -1;
  }
  UserProxy user = userProxyFor(siteHost, sitePort);
  if (user.value.empty()) return 0;
  if (parseProxyUrl(user.value.c_str(), out) == 0) {
    out->origin = user.fromInternetSettings ? text::kSystemProxySource : user.source;
    return 0;
  }
  *source = user.source;
  *internetSettings = user.fromInternetSettings;
  return -1;
}
