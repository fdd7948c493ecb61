#include <gtest/gtest.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <stdlib.h>

#include <string>

#include "platform/platform.h"

namespace {

// Sets the root variables for one test and puts back what was there.
class RootVariables {
 public:
  RootVariables() {
    for (int i = 0; i < 2; ++i) {
      const char* value = getenv(kNames[i]);
      set_[i] = value != nullptr;
      if (set_[i]) saved_[i] = value;
      unsetenv(kNames[i]);
    }
  }
  ~RootVariables() {
    for (int i = 0; i < 2; ++i) {
      if (set_[i]) {
        setenv(kNames[i], saved_[i].c_str(), 1);
      } else {
        unsetenv(kNames[i]);
      }
    }
  }

 private:
  const char* kNames[2] = {"SSL_CERT_FILE", "SSL_CERT_DIR"};
  bool set_[2] = {false, false};
  std::string saved_[2];
};

// Roots the context holds in memory once the system's roots are trusted:
// what the run paid for before its first handshake.
int rootsLoadedUpFront() {
  SSL_CTX* context = SSL_CTX_new(TLS_client_method());
  EXPECT_EQ(platform::trustSystemRoots(context), 0);
  int count = sk_X509_OBJECT_num(X509_STORE_get0_objects(SSL_CTX_get_cert_store(context)));
  SSL_CTX_free(context);
  return count;
}

bool defaultFolderIsHashed() {
  std::string probe = std::string(X509_get_default_cert_dir()) + "/";
  // Every Debian system with ca-certificates has its roots hashed there.
  return system(("ls " + probe + " 2>/dev/null | grep -Eq '^[0-9a-f]{8}\\.[0-9]$'").c_str()) == 0;
}

// Where the system keeps its roots as a hashed folder, none is read before
// a chain asks for it; a root file the user names is read as before.
TEST(SocketPosixTest, AHashedRootFolderIsPreferredToTheBundle) {
  if (!defaultFolderIsHashed()) GTEST_SKIP() << "this system keeps no hashed root folder";
  RootVariables variables;
  EXPECT_EQ(rootsLoadedUpFront(), 0);
  std::string bundle = std::string(X509_get_default_cert_dir()) + "/ca-certificates.crt";
  setenv("SSL_CERT_FILE", bundle.c_str(), 1);
  EXPECT_GT(rootsLoadedUpFront(), 50);
  unsetenv("SSL_CERT_FILE");
  setenv("SSL_CERT_DIR", X509_get_default_cert_dir(), 1);
  EXPECT_EQ(rootsLoadedUpFront(), 0);
}

}  // namespace
