// The user's proxy on POSIX: the environment, as curl reads it.
#include <cstdlib>

#include "platform/host_proxy.h"

namespace platform {

HostProxySettings hostProxySettingsFor(const char* /*host*/, int /*port*/) {
  HostProxySettings settings;
  settings.inEnvironment = true;
  return settings;
}

const char* environmentValue(const char* name) { return std::getenv(name); }

}  // namespace platform
