/*
 * Fetches pages from a TLS site on the loopback address with bare OpenSSL calls, reads the calling
 * thread's CPU clock and prepares trust stores that hold the system's roots plus the test root.
 * The fetch borrows the caller's context, answer buffer and session, so their cost can be spread
 * over many pages. Each store is built once per process and its path kept in a static.
 * RootsEnvironment must be constructed before the certificate variables are changed, since it puts
 * back what it saw then.
 */
#include "bare_tls_client.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "support/shared_certificates.h"

double threadCpuMs() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

namespace {

// HTTP/1.0 without keep-alive has the server close after the answer, which is what ends the read
// loop in barePage.
std::string pageRequest(int market, int page) {
  return "GET /markets/kabu/historical/?hp=weekly&ba=" + std::to_string(market) +
         "&Gcode=00&hm=" + std::to_string(page) + " HTTP/1.0\r\nHost: localhost\r\n\r\n";
}

// Accepts eight hex digits, a dot and at least one decimal digit: "0a1b2c3d.0" passes,
// "0a1b2c3d.r0" and "ca-certificates.crt" do not.
bool isHashName(const std::string& name) {
  if (name.size() < 10 || name[8] != '.') return false;
  for (size_t i = 0; i < 8; ++i) {
    if (!std::isxdigit(static_cast<unsigned char>(name[i]))) return false;
  }
  for (size_t i = 9; i < name.size(); ++i) {
    if (!std::isdigit(static_cast<unsigned char>(name[i]))) return false;
  }
  return true;
}

// Copies the value, since a later setenv may invalidate getenv's pointer, and keeps unset
// (nullopt) apart from set but empty.
std::optional<std::string> saved(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
}

void restore(const char* name, const std::optional<std::string>& value) {
  if (value) {
    setenv(name, value->c_str(), 1);
  } else {
    unsetenv(name);
  }
}

}  // namespace

bool barePage(SSL_CTX* context, uint16_t port, int page, std::vector<char>& answer, int market,
              SSL_SESSION** session) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return false;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bool ok = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  SSL* tls = ok ? SSL_new(context) : nullptr;
  // SSL_set1_host makes verification compare the certificate's name, while the tlsext call only
  // sends the name to the server.
  ok = tls != nullptr && SSL_set1_host(tls, "localhost") == 1 &&
       SSL_set_tlsext_host_name(tls, "localhost") == 1 && SSL_set_fd(tls, fd) == 1;
  if (ok && session != nullptr && *session != nullptr) ok = SSL_set_session(tls, *session) == 1;
  ok = ok && SSL_connect(tls) == 1;
  std::string request = pageRequest(market, page);
  ok = ok && SSL_write(tls, request.data(), static_cast<int>(request.size())) > 0;
  size_t length = 0;
  while (ok) {
    // Keeps room for a full read: an empty buffer grows to 65536, then to 196608 once a first read
    // leaves less than 65536 free. It never shrinks, so a reused vector soon stops allocating.
    if (answer.size() - length < 65536) answer.resize(answer.size() * 2 + 65536);
    int received = SSL_read(tls, answer.data() + length, 65536);
    if (received <= 0) break;
    length += static_cast<size_t>(received);
  }
  if (tls != nullptr) {
    // TLS 1.3 sends its tickets after the handshake: only now is the
    // session to offer next known.
    if (ok && session != nullptr) {
      // get1 takes a reference of its own, so the session outlives SSL_free. It passes to the
      // caller, who frees the last one.
      SSL_SESSION* last = SSL_get1_session(tls);
      if (last != nullptr && SSL_SESSION_is_resumable(last)) {
        if (*session != nullptr) SSL_SESSION_free(*session);
        *session = last;
      } else if (last != nullptr) {
        SSL_SESSION_free(last);
      }
    }
    SSL_shutdown(tls);
    SSL_free(tls);
  }
  close(fd);
  // A read error and a normal close both end the loop, so the length decides: 100000 bytes or
  // fewer count as failure.
  return ok && length > 100000;
}

std::string systemBundleWithTestRoot() {
  static std::string path;
  if (!path.empty()) return path;
  std::ifstream system("/etc/ssl/certs/ca-certificates.crt");
  std::ifstream test(sharedTestCertificates().rootCert);
  std::stringstream bundle;
  bundle << system.rdbuf() << test.rdbuf();
  path = sharedTestCertificates().rootCert + ".system-bundle.pem";
  std::ofstream(path) << bundle.str();
  return path;
}

std::string systemFolderWithTestRoot() {
  // Set only once the test root is linked, so a failed attempt is never handed out as a finished
  // folder.
  static std::string path;
  if (!path.empty()) return path;
  const std::string rootCert = sharedTestCertificates().rootCert;
  std::string folder = rootCert.substr(0, rootCert.find_last_of('/')) + "/system-roots";
  if (mkdir(folder.c_str(), 0700) != 0) return "";
  DIR* listing = opendir("/etc/ssl/certs");
  if (listing == nullptr) return "";
  while (const dirent* entry = readdir(listing)) {
    std::string name = entry->d_name;
    if (!isHashName(name)) continue;
    std::string target = "/etc/ssl/certs/" + name;
    if (symlink(target.c_str(), (folder + "/" + name).c_str()) != 0) {
      closedir(listing);
      return "";
    }
  }
  closedir(listing);
  FILE* file = std::fopen(rootCert.c_str(), "r");
  X509* root = file != nullptr ? PEM_read_X509(file, nullptr, nullptr, nullptr) : nullptr;
  if (file != nullptr) std::fclose(file);
  if (root == nullptr) return "";
  char hash[16];
  // Padded to eight digits because the library looks files up by that form; leading zeros must
  // stay.
  std::snprintf(hash, sizeof hash, "%08lx", X509_subject_name_hash(root));
  X509_free(root);
  // A system root with the same subject hash keeps its number; the library
  // tries every number in turn.
  for (int number = 0; number < 100; ++number) {
    std::string name = folder + "/" + hash + "." + std::to_string(number);
    struct stat existing {};
    // lstat also sees a dangling link, on which symlink would fail. With .0 taken, the test root
    // becomes .1.
    if (lstat(name.c_str(), &existing) == 0) continue;
    if (symlink(rootCert.c_str(), name.c_str()) != 0) return "";
    path = folder;
    return path;
  }
  return "";
}

RootsEnvironment::RootsEnvironment() : file_(saved("SSL_CERT_FILE")), dir_(saved("SSL_CERT_DIR")) {}

RootsEnvironment::~RootsEnvironment() {
  restore("SSL_CERT_FILE", file_);
  restore("SSL_CERT_DIR", dir_);
}
