#include <gtest/gtest.h>
#include <stdlib.h>

#include <optional>
#include <string>

#include "config/user_proxy.h"

namespace {

// Sets or clears an environment variable for one test and puts back what
// was there, so that the proxy a developer's shell has does not leak into
// other tests, nor theirs into this one.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const char* value) : name_(name) {
    if (const char* old = getenv(name)) saved_ = old;
    if (value != nullptr) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  ~ScopedVariable() {
    if (saved_) {
      setenv(name_, saved_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> saved_;
};

TEST(UserProxyPosixTest, ReadsTheProcessEnvironment) {
  ScopedVariable lowerHttps("https_proxy", "");
  ScopedVariable upperHttps("HTTPS_PROXY", "http://proxy.example.test:3128");
  ScopedVariable lowerAll("all_proxy", nullptr);
  ScopedVariable upperAll("ALL_PROXY", nullptr);
  ScopedVariable lowerNoProxy("no_proxy", nullptr);
  ScopedVariable upperNoProxy("NO_PROXY", "localhost,.internal.test");

  UserProxy proxy = userProxyFor("quotes.example.com", 443);
  EXPECT_EQ(proxy.value, "http://proxy.example.test:3128");
  EXPECT_EQ(proxy.source, "HTTPS_PROXY");
  proxy = userProxyFor("quotes.internal.test", 443);
  EXPECT_EQ(proxy.value, "");
  EXPECT_EQ(proxy.source, "");
}

}  // namespace
