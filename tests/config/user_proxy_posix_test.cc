/*
 * Runs userProxyFor on real environment variables: one host gets the HTTPS_PROXY value, while one
 * covered by NO_PROXY gets neither a value nor a source.
 */
#include <gtest/gtest.h>

#include <string>

#include "config/user_proxy.h"
#include "support/scoped_environment_posix.h"

namespace {

TEST(UserProxyPosixTest, ReadsTheProcessEnvironment) {
  // Empty rather than null, so the reading must pass over it to reach HTTPS_PROXY.
  ScopedEnvironment lowerHttps("https_proxy", "");
  ScopedEnvironment upperHttps("HTTPS_PROXY", "http://proxy.example.test:3128");
  ScopedEnvironment lowerAll("all_proxy", nullptr);
  ScopedEnvironment upperAll("ALL_PROXY", nullptr);
  ScopedEnvironment lowerNoProxy("no_proxy", nullptr);
  ScopedEnvironment upperNoProxy("NO_PROXY", "localhost,.internal.test");

  UserProxy proxy = userProxyFor("quotes.example.com", 443);
  EXPECT_EQ(proxy.value, "http://proxy.example.test:3128");
  EXPECT_EQ(proxy.source, "HTTPS_PROXY");
  proxy = userProxyFor("quotes.internal.test", 443);
  EXPECT_EQ(proxy.value, "");
  EXPECT_EQ(proxy.source, "");
}

}  // namespace
