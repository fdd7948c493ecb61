// The user's proxy on POSIX: the environment, read as curl reads it.
#include <cstdlib>

#include "platform/user_proxy.h"

namespace platform {

namespace {

const char* environmentValue(const char* name) { return std::getenv(name); }

}  // namespace

// The port plays no part: curl's no_proxy compares names and addresses
// only.
UserProxy userProxyFor(const char* host, int /*port*/) {
  return proxyFromEnvironment(host, environmentValue);
}

}  // namespace platform
