// Certificates for the local test quote site, made at test time: a test
// root and server certificates that a client must accept or reject.
#ifndef TARLOX_TESTS_SUPPORT_TEST_CERTIFICATES_H_
#define TARLOX_TESTS_SUPPORT_TEST_CERTIFICATES_H_

#include <string>

// Paths of the PEM files in one folder. Every server certificate has its
// private key beside it (same name, ".key" for ".pem").
struct TestCertificates {
  std::string rootCert;         // root.pem: the test root, signs the others
  std::string unknownRootCert;  // unknown-root.pem: a root that signed none of them
  // localhost.pem: valid, for DNS localhost and the IP addresses 127.0.0.1
  // and ::1, so that a client may name the site by either loopback address
  std::string localhostCert;
  std::string localhostKey;
  // name-only.pem: valid, for DNS localhost only, without any IP entry: a
  // client that reaches the site by an address literal must reject it
  std::string nameOnlyCert;
  std::string nameOnlyKey;
  std::string otherHostCert;  // other-host.pem: valid, but for DNS other-host.test only
  std::string otherHostKey;
  // expired.pem and self-signed.pem carry localhost.pem's names
  std::string expiredCert;  // expired.pem: expired a day ago
  std::string expiredKey;
  std::string selfSignedCert;  // self-signed.pem: signed by its own key
  std::string selfSignedKey;
};

// The file names in `directory`, whether they exist or not.
TestCertificates testCertificatePaths(const std::string& directory);

// Makes fresh keys and certificates and writes them into the existing
// `directory`. The valid ones stay valid for ten years. False when
// something could not be made or written.
bool makeTestCertificates(const std::string& directory, TestCertificates* paths);

#endif  // TARLOX_TESTS_SUPPORT_TEST_CERTIFICATES_H_
