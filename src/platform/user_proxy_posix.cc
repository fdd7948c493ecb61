// The user's proxy on POSIX: the environment, as curl reads it.
#include <cstdlib>

#include "platform/user_proxy.h"

namespace platform {

UserProxySettings userProxySettingsFor(const char* /*host*/, int /*port*/) {
  UserProxySettings settings;
  settings.inEnvironment = true;
  return settings;
}

const char* environmentValue(const char* name) { return std::getenv(name); }

}  // namespace platform
