// The user's proxy through WinHTTP. What the settings hold differs from one
// machine to the next, and a test has no business changing them, so only
// what holds under any settings is checked here; the rules that turn
// WinHTTP's answers into a proxy are in user_proxy_test.cc.
#include <gtest/gtest.h>

#include "config/user_proxy.h"

namespace {

TEST(UserProxyWindowsTest, AnswersUnderAnySettings) {
  const char* hosts[] = {"quotes.example.com", "127.0.0.1", "::1", "intranet"};
  for (const char* host : hosts) {
    SCOPED_TRACE(host);
    UserProxy proxy = userProxyFor(host, 443);
    EXPECT_EQ(proxy.source, "");
    EXPECT_EQ(proxy.fromInternetSettings, !proxy.value.empty());
  }
  UserProxy none = userProxyFor("", 443);
  EXPECT_TRUE(none.value.empty());
  EXPECT_EQ(none.source, "");
  EXPECT_FALSE(none.fromInternetSettings);
}

}  // namespace
