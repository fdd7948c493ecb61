/*
 * Uses OpenSSL to build two root certificates, four server certificates signed by the first root
 * and one signed by its own key, and writes them as PEM files. makeTestCertificates() makes the
 * roots first, because makeCert() needs the issuer's certificate and key to sign a server
 * certificate. Each step reports failure by a null pointer or false, and the first failure ends
 * the whole run. Keys and certificates are held by owning pointers, so an early return frees what
 * was made so far.
 */
#include "support/test_certificates.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <memory>

namespace {

constexpr long kDaySeconds = 24L * 60 * 60;
// Counted in days. As seconds this is 3650 * 86400 = 315360000, which fits even where long has 32
// bits.
constexpr long kTenYears = 3650;

struct KeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertFree {
  void operator()(X509* cert) const { X509_free(cert); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
using Cert = std::unique_ptr<X509, CertFree>;

Key newKey() { return Key(EVP_EC_gen("P-256")); }

// The value uses the text syntax of OpenSSL's configuration files, for example "critical,CA:TRUE".
// The context supplies the subject and issuer certificates that some values are computed from.
bool addExtension(X509* cert, X509V3_CTX* context, int nid, const char* value) {
  X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, context, nid, value);
  if (extension == nullptr) return false;
  bool added = X509_add_ext(cert, extension, -1) == 1;
  // X509_add_ext stores a copy, so the extension made here must be freed whether or not it was
  // added.
  X509_EXTENSION_free(extension);
  return added;
}

struct CertSpec {
  const char* commonName;
  // No two certificates made here share a serial, since an issuer's name and serial together
  // identify a certificate.
  long serial;
  // Negative values lie in the past: -1 starts the validity yesterday, and -30 to -1 gives a
  // certificate that has already run out.
  long validFromDays;  // relative to now
  long validToDays;
  bool authority;        // a root that signs others
  const char* altNames;  // subjectAltName value, or null
};

// Signs with `issuerKey` under `issuer`; a null issuer makes the
// certificate sign itself.
Cert makeCert(const CertSpec& spec, EVP_PKEY* key, X509* issuer, EVP_PKEY* issuerKey) {
  Cert cert(X509_new());
  if (!cert) return nullptr;
  X509* c = cert.get();
  X509_NAME* subject = X509_get_subject_name(c);
  // Version 2 means X.509 v3, as the field counts from 0, and extensions need v3. Without an
  // issuer the certificate's own subject becomes its issuer name, so the subject entries must be
  // added before that last step.
  bool built =
      X509_set_version(c, 2) == 1 && ASN1_INTEGER_set(X509_get_serialNumber(c), spec.serial) == 1 &&
      X509_gmtime_adj(X509_getm_notBefore(c), spec.validFromDays * kDaySeconds) != nullptr &&
      X509_gmtime_adj(X509_getm_notAfter(c), spec.validToDays * kDaySeconds) != nullptr &&
      X509_set_pubkey(c, key) == 1 &&
      X509_NAME_add_entry_by_txt(subject, "O", MBSTRING_ASC,
                                 reinterpret_cast<const unsigned char*>("tarlox tests"), -1, -1,
                                 0) == 1 &&
      X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_ASC,
                                 reinterpret_cast<const unsigned char*>(spec.commonName), -1, -1,
                                 0) == 1 &&
      X509_set_issuer_name(c, issuer ? X509_get_subject_name(issuer) : subject) == 1;
  if (!built) return nullptr;

  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  // A self-signed certificate stands as its own issuer here. The public key is already set, which
  // the "hash" key identifier below is computed from. "keyid:always" takes the identifier from the
  // issuer's certificate, so a root needs its own before it can sign others.
  X509V3_set_ctx(&context, issuer ? issuer : c, c, nullptr, nullptr, 0);
  built =
      addExtension(c, &context, NID_basic_constraints,
                   spec.authority ? "critical,CA:TRUE" : "critical,CA:FALSE") &&
      addExtension(c, &context, NID_key_usage,
                   spec.authority ? "critical,keyCertSign,cRLSign"
                                  : "critical,digitalSignature,keyEncipherment") &&
      addExtension(c, &context, NID_subject_key_identifier, "hash") &&
      (issuer == nullptr ||
       addExtension(c, &context, NID_authority_key_identifier, "keyid:always")) &&
      (spec.authority || addExtension(c, &context, NID_ext_key_usage, "serverAuth")) &&
      (spec.altNames == nullptr || addExtension(c, &context, NID_subject_alt_name, spec.altNames));
  // The signature covers all fields and extensions, so signing comes last. X509_sign returns the
  // signature's length, hence the test for <= 0.
  if (!built || X509_sign(c, issuerKey, EVP_sha256()) <= 0) return nullptr;
  return cert;
}

bool writeCert(const std::string& path, X509* cert) {
  FILE* file = std::fopen(path.c_str(), "w");
  if (file == nullptr) return false;
  bool written = PEM_write_X509(file, cert) == 1;
  // fclose comes first in the condition so that the file is closed even after a failed write. Its
  // result counts too, because buffered bytes may fail only at this point.
  return std::fclose(file) == 0 && written;
}

bool writeKey(const std::string& path, EVP_PKEY* key) {
  FILE* file = std::fopen(path.c_str(), "w");
  if (file == nullptr) return false;
  // The null cipher writes the key unencrypted, so a server can load it without a passphrase.
  bool written = PEM_write_PrivateKey(file, key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
  return std::fclose(file) == 0 && written;
}

// One server certificate with its key, signed by `issuer` (null: itself).
bool makeServer(const CertSpec& spec, X509* issuer, EVP_PKEY* issuerKey,
                const std::string& certPath, const std::string& keyPath) {
  Key key = newKey();
  if (!key) return false;
  // Without an issuer the new key signs its own certificate, and issuerKey is not used.
  Cert cert = makeCert(spec, key.get(), issuer, issuer ? issuerKey : key.get());
  return cert && writeCert(certPath, cert.get()) && writeKey(keyPath, key.get());
}

}  // namespace

TestCertificates testCertificatePaths(const std::string& directory) {
  TestCertificates paths;
  std::string base = directory + "/";
  paths.rootCert = base + "root.pem";
  paths.unknownRootCert = base + "unknown-root.pem";
  paths.localhostCert = base + "localhost.pem";
  paths.localhostKey = base + "localhost.key";
  paths.nameOnlyCert = base + "name-only.pem";
  paths.nameOnlyKey = base + "name-only.key";
  paths.otherHostCert = base + "other-host.pem";
  paths.otherHostKey = base + "other-host.key";
  paths.expiredCert = base + "expired.pem";
  paths.expiredKey = base + "expired.key";
  paths.selfSignedCert = base + "self-signed.pem";
  paths.selfSignedKey = base + "self-signed.key";
  return paths;
}

bool makeTestCertificates(const std::string& directory, TestCertificates* paths) {
  *paths = testCertificatePaths(directory);
  // The roots' keys are never written to disk. They last until this call returns, so no later call
  // can sign under the same roots.
  Key rootKey = newKey();
  Key unknownRootKey = newKey();
  if (!rootKey || !unknownRootKey) return false;
  Cert root = makeCert({"tarlox test root", 1, -1, kTenYears, true, nullptr}, rootKey.get(),
                       nullptr, rootKey.get());
  Cert unknownRoot = makeCert({"tarlox unknown root", 2, -1, kTenYears, true, nullptr},
                              unknownRootKey.get(), nullptr, unknownRootKey.get());
  if (!root || !unknownRoot) return false;
  const char* localhostNames = "DNS:localhost,IP:127.0.0.1,IP:::1";
  // The chain stops at the first failure, and files written before it stay in the directory.
  return writeCert(paths->rootCert, root.get()) &&
         writeCert(paths->unknownRootCert, unknownRoot.get()) &&
         makeServer({"localhost", 10, -1, kTenYears, false, localhostNames}, root.get(),
                    rootKey.get(), paths->localhostCert, paths->localhostKey) &&
         makeServer({"localhost", 14, -1, kTenYears, false, "DNS:localhost"}, root.get(),
                    rootKey.get(), paths->nameOnlyCert, paths->nameOnlyKey) &&
         makeServer({"other-host.test", 11, -1, kTenYears, false, "DNS:other-host.test"},
                    root.get(), rootKey.get(), paths->otherHostCert, paths->otherHostKey) &&
         makeServer({"localhost", 12, -30, -1, false, localhostNames}, root.get(), rootKey.get(),
                    paths->expiredCert, paths->expiredKey) &&
         makeServer({"localhost", 13, -1, kTenYears, false, localhostNames}, nullptr, nullptr,
                    paths->selfSignedCert, paths->selfSignedKey);
}
