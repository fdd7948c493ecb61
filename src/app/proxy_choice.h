// Which proxy, if any, the run's connections go through.
#ifndef TARLOX_APP_PROXY_CHOICE_H_
#define TARLOX_APP_PROXY_CHOICE_H_

#include <cstdint>
#include <string>

#include "config/proxy_setting.h"

// Where the proxy came from when it is the "Site" proxy setting.
inline constexpr char kProxySettingName[] = "[Site] proxy";

// The proxy for connections to https://`siteHost`:`sitePort`/: the "Site"
// proxy setting when it has a value ("none" in any case: none at all),
// else what the user's own settings name (the environment on POSIX, the
// Internet settings on Windows). 0 with `out` (no host: a direct
// connection); -1 when the value in force names no proxy the program can
// use, with `out` empty and `source` naming where it stands ("[Site] proxy",
// "https_proxy", ...), or empty and `internetSettings` true when the Windows
// Internet settings named it.
int32_t chooseProxy(const char* setting, const char* siteHost, int32_t sitePort, ProxyServer* out,
                    std::string* source, bool* internetSettings);

#endif  // TARLOX_APP_PROXY_CHOICE_H_
