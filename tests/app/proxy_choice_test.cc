/*
 * Runs chooseProxy over settings that hold a value and compares every output with the row's
 * expectation. A usable setting yields the proxy's parts and an empty source, while a refused one
 * yields an empty host and the setting's name as source.
 */
#include "app/proxy_choice.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The setting decides whenever it has a value; what it names is read whole
// or refused whole, and a refusal names the setting, never its value.
TEST(ProxyChoiceTest, TheSettingDecidesWhenItHasAValue) {
  struct Case {
    const char* setting;
    int32_t result;
    const char* host;
    int32_t port;
    const char* user;
  };
  // In the fifth row %40 becomes @ in the user's name, and the host loses its brackets. A host
  // without a port gets 1080.
  const Case cases[] = {
      {"none", 0, "", kDefaultProxyPort, ""},
      {" NONE ", 0, "", kDefaultProxyPort, ""},
      {"http://proxy.example.com:8080", 0, "proxy.example.com", 8080, ""},
      {"proxy.example.com", 0, "proxy.example.com", 1080, ""},
      {"http://me%40office:pw@[2001:db8::1]:3128/", 0, "2001:db8::1", 3128, "me@office"},
      {"https://proxy.example.com:8080", -1, "", kDefaultProxyPort, ""},
      {"socks5://proxy.example.com", -1, "", kDefaultProxyPort, ""},
      {"http://proxy.example.com:99999", -1, "", kDefaultProxyPort, ""},
      {"http://user:pw@", -1, "", kDefaultProxyPort, ""},
  };
  for (const Case& c : cases) {
    ProxyServer proxy;
    // Old contents must not survive, even when the setting is refused.
    proxy.host = "left over";
    bool internetSettings = true;
    std::string source = "left over";
    EXPECT_EQ(chooseProxy(c.setting, "quotes.example.com", 443, &proxy, &source, &internetSettings), c.result)
        << c.setting;
    EXPECT_EQ(proxy.host, c.host) << c.setting;
    EXPECT_EQ(proxy.port, c.port) << c.setting;
    EXPECT_EQ(proxy.user, c.user) << c.setting;
    EXPECT_FALSE(internetSettings);
    EXPECT_EQ(source, c.result == 0 ? "" : "[Site] proxy") << c.setting;
  }
}

}  // namespace
