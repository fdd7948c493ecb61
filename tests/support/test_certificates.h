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
  std::string localhostCert;    // localhost.pem: for DNS localhost and IP 127.0.0.1, valid
  std::string localhostKey;
  std::string otherHostCert;  // other-host.pem: valid, but for DNS other-host.test only
  std::string otherHostKey;
  std::string expiredCert;  // expired.pem: for localhost, expired a day ago
  std::string expiredKey;
  std::string selfSignedCert;  // self-signed.pem: for localhost, signed by its own key
  std::string selfSignedKey;
};

// The file names in `directory`, whether they exist or not.
TestCertificates testCertificatePaths(const std::string& directory);

// Makes fresh keys and certificates and writes them into the existing
// `directory`. The valid ones stay valid for ten years. False when
// something could not be made or written.
bool makeTestCertificates(const std::string& directory, TestCertificates* paths);

#endif  // TARLOX_TESTS_SUPPORT_TEST_CERTIFICATES_H_
