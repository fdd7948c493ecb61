/*
 * Checks which proxy chooseProxy settles on when the environment may name one, comparing result,
 * host and named source for each row of a table. Each row builds its own ProxyEnvironment, which
 * clears the proxy variables, takes the row's values and puts the old ones back when the loop pass
 * ends. The variables belong to the whole process, so without this a row would see what the
 * machine or the row before had set.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "app/proxy_choice.h"

namespace {

// Sets the proxy variables for one test and puts back what was there.
class ProxyEnvironment {
 public:
  ProxyEnvironment() {
    for (const char* name : kNames) {
      const char* value = getenv(name);
      // The value is copied into a string before unsetenv, as the pointer from getenv need not
      // outlive that call. The flag keeps a variable set to nothing apart from one not set.
      saved_.push_back({name, value != nullptr, value != nullptr ? value : ""});
      unsetenv(name);
    }
  }
  ~ProxyEnvironment() {
    for (const Saved& saved : saved_) {
      if (saved.set) {
        setenv(saved.name, saved.value.c_str(), 1);
      } else {
        unsetenv(saved.name);
      }
    }
  }
  void set(const char* name, const char* value) { setenv(name, value, 1); }

 private:
  // A name passed to set() must stand here, or its value outlives the test.
  static constexpr const char* kNames[] = {"https_proxy", "HTTPS_PROXY", "all_proxy",
                                           "ALL_PROXY",   "no_proxy",    "NO_PROXY"};
  struct Saved {
    const char* name;
    bool set;
    std::string value;
  };
  std::vector<Saved> saved_;
};

// An empty setting leaves the choice to the environment, as curl reads it;
// "none" overrides it; a variable that names no usable proxy is named.
TEST(ProxyChoicePosixTest, AnEmptySettingTakesTheEnvironment) {
  struct Case {
    const char* what;
    const char* setting;
    std::vector<std::pair<const char*, const char*>> variables;
    int32_t result;
    const char* host;
    const char* source;
  };
  const Case cases[] = {
      {"nothing set", "", {}, 0, "", ""},
      {"https_proxy", "", {{"https_proxy", "http://office-proxy:3128"}}, 0, "office-proxy", ""},
      {"ALL_PROXY only", "", {{"ALL_PROXY", "office-proxy:8080"}}, 0, "office-proxy", ""},
      {"the site bypasses it",
       "",
       {{"https_proxy", "http://office-proxy:3128"}, {"no_proxy", "localhost,.example.com"}},
       0,
       "",
       ""},
      {"none wins over the environment", "none", {{"https_proxy", "http://office-proxy:3128"}}, 0,
       "", ""},
      {"the setting wins over the environment",
       "http://setting-proxy:8080",
       {{"https_proxy", "http://office-proxy:3128"}},
       0,
       "setting-proxy",
       ""},
      {"an unusable variable is named", "", {{"HTTPS_PROXY", "socks5://office-proxy"}}, -1, "",
       "HTTPS_PROXY"},
  };
  for (const Case& c : cases) {
    ProxyEnvironment environment;
    for (const auto& [name, value] : c.variables) environment.set(name, value);
    ProxyServer proxy;
    // Starts as true, so the check for false below proves that the call writes it.
    bool internetSettings = true;
    std::string source;
    EXPECT_EQ(chooseProxy(c.setting, "quotes.example.com", 443, &proxy, &source, &internetSettings), c.result)
        << c.what;
    EXPECT_EQ(proxy.host, c.host) << c.what;
    EXPECT_FALSE(internetSettings);
    EXPECT_EQ(source, c.source) << c.what;
  }
}

}  // namespace
