#include <gtest/gtest.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <stdlib.h>

#include <cstdio>
#include <string>

#include "platform/platform.h"
#include "support/loopback.h"
#include "support/shared_certificates.h"
#include "support/temp_dir.h"
#include "support/test_site.h"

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

// A handshake with the site on `port` that checks its certificate for
// "localhost" against the system's roots, as the client does when the
// settings name no root file.
bool verifiedWithSystemRoots(uint16_t port) {
  SSL_CTX* context = SSL_CTX_new(TLS_client_method());
  if (context == nullptr) return false;
  bool verified = false;
  TestSocket socket = connectTo("127.0.0.1", port, 5);
  SSL* connection = SSL_new(context);
  if (platform::trustSystemRoots(context) == 0 && socket != platform::kInvalidSocket &&
      connection != nullptr && SSL_set1_host(connection, "localhost") == 1 &&
      SSL_set_fd(connection, socket) == 1) {
    SSL_set_verify(connection, SSL_VERIFY_PEER, nullptr);
    verified = SSL_connect(connection) == 1 && SSL_get_verify_result(connection) == X509_V_OK;
    if (verified) SSL_shutdown(connection);
  }
  if (connection != nullptr) SSL_free(connection);
  closeIfOpen(&socket);
  SSL_CTX_free(context);
  return verified;
}

// The name the library looks a root up by in a hashed folder, as c_rehash
// gives it: the subject's hash in eight hex digits, then ".0".
std::string hashedName(const std::string& pemFile) {
  FILE* file = fopen(pemFile.c_str(), "rb");
  if (file == nullptr) return "";
  X509* cert = PEM_read_X509(file, nullptr, nullptr, nullptr);
  fclose(file);
  if (cert == nullptr) return "";
  char name[16];
  snprintf(name, sizeof name, "%08lx.0", X509_subject_name_hash(cert));
  X509_free(cert);
  return name;
}

// A folder the user names in SSL_CERT_DIR is where the roots come from,
// not the system's own folder: one that holds the test root lets the test
// site through, an empty one lets nothing through.
TEST(SocketPosixTest, AFolderNamedInSslCertDirHoldsTheRootsTrusted) {
  const TestCertificates& certificates = sharedTestCertificates();
  TestSite site(SiteContent{}, SiteScenario{});
  ASSERT_TRUE(site.start(certificates.localhostCert, certificates.localhostKey));
  std::string name = hashedName(certificates.rootCert);
  ASSERT_EQ(name.size(), 10u);
  TempDir withTestRoot;
  withTestRoot.write(name, readFile(certificates.rootCert));
  TempDir empty;

  RootVariables variables;
  // Without the variable the system's roots do not know the test root.
  EXPECT_FALSE(verifiedWithSystemRoots(site.port()));
  setenv("SSL_CERT_DIR", withTestRoot.path().c_str(), 1);
  EXPECT_TRUE(verifiedWithSystemRoots(site.port()));
  setenv("SSL_CERT_DIR", empty.path().c_str(), 1);
  EXPECT_FALSE(verifiedWithSystemRoots(site.port()));
}

}  // namespace
