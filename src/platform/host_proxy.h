// The user's own proxy settings as the host keeps them: the environment on
// POSIX, the Internet settings on Windows (through WinHTTP). What they mean
// for a connection is config/user_proxy.h's to say.
#ifndef TARLOX_PLATFORM_HOST_PROXY_H_
#define TARLOX_PLATFORM_HOST_PROXY_H_

#include <string>

namespace platform {

struct HostProxySettings {
  // True: the settings are environment variables (https_proxy, no_proxy,
  // ...), to be read with environmentValue.
  bool inEnvironment = false;
  // Otherwise: the proxy list and the bypass list in force for the address
  // asked about (a proxy script's answer, or the static lists), in UTF-8.
  // An empty proxy list: a direct connection.
  std::string proxyList;
  std::string bypassList;
};

// The settings in force for https://`host`:`port`/. Never fails: settings
// that cannot be read mean a direct connection.
HostProxySettings hostProxySettingsFor(const char* host, int port);

// The value of the environment variable `name` (on Windows read through the
// wide API and made UTF-8; on POSIX its bytes), or null when it is not set.
// Valid until the program ends.
const char* environmentValue(const char* name);

}  // namespace platform

#endif  // TARLOX_PLATFORM_HOST_PROXY_H_
