// tarlox_trust_root: puts a PEM root certificate into the current user's
// root store, or takes it out again, so that the end-to-end tests can run the
// Windows program against the test site with Windows' own chain check.
//
//   tarlox_trust_root add root.pem
//   tarlox_trust_root remove root.pem
//
// Exit status 0 on success.
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <cstdio>
#include <cstring>
#include <vector>

// clang-format off
#include <windows.h>
#include <wincrypt.h>
// clang-format on

namespace {

std::vector<unsigned char> derOfPemFile(const char* path) {
  std::vector<unsigned char> der;
  FILE* file = std::fopen(path, "rb");
  if (file == nullptr) return der;
  X509* certificate = PEM_read_X509(file, nullptr, nullptr, nullptr);
  std::fclose(file);
  if (certificate == nullptr) return der;
  unsigned char* encoded = nullptr;
  int length = i2d_X509(certificate, &encoded);
  if (length > 0) der.assign(encoded, encoded + length);
  OPENSSL_free(encoded);
  X509_free(certificate);
  return der;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 || (std::strcmp(argv[1], "add") != 0 && std::strcmp(argv[1], "remove") != 0)) {
    std::fprintf(stderr, "usage: tarlox_trust_root add|remove root.pem\n");
    return 2;
  }
  std::vector<unsigned char> der = derOfPemFile(argv[2]);
  if (der.empty()) return 1;
  HCERTSTORE store = CertOpenSystemStoreA(0, "ROOT");
  if (store == nullptr) return 1;
  bool done = false;
  if (std::strcmp(argv[1], "add") == 0) {
    done = CertAddEncodedCertificateToStore(store, X509_ASN_ENCODING, der.data(),
                                            static_cast<DWORD>(der.size()),
                                            CERT_STORE_ADD_REPLACE_EXISTING, nullptr) == TRUE;
  } else {
    PCCERT_CONTEXT wanted =
        CertCreateCertificateContext(X509_ASN_ENCODING, der.data(), static_cast<DWORD>(der.size()));
    PCCERT_CONTEXT found = wanted == nullptr
                               ? nullptr
                               : CertFindCertificateInStore(store, X509_ASN_ENCODING, 0,
                                                            CERT_FIND_EXISTING, wanted, nullptr);
    // Deleting frees the found context.
    done = found == nullptr || CertDeleteCertificateFromStore(found) == TRUE;
    if (wanted != nullptr) CertFreeCertificateContext(wanted);
  }
  CertCloseStore(store, 0);
  return done ? 0 : 1;
}
