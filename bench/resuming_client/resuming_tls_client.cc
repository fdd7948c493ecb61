// tarlox_resuming_client: the yardstick the program's run is weighed
// against, as a program of its own, so that both pay a process start-up,
// the loading of the TLS library and its set-up, and are measured the same
// way (the child's CPU time, from wait4). It does the least a client of the
// local test site must do for a run of two markets of 21 pages each (the
// last one without rows), and nothing of the program's own work: one
// context, its roots loaded once, then for every page connect, a handshake
// that resumes the previous page's session (the certificate checked on the
// first), request, read to the end, close. The library is set up as the
// program sets it up (no configuration file, no error texts, no teardown at
// exit), so that the two differ in their work, not in those choices.
//
//   tarlox_resuming_client PORT --cafile FILE   roots from one file
//   tarlox_resuming_client PORT --system        the hashed folder that
//                                               SSL_CERT_DIR names
//   ... --pages N                               N pages a market, not 21
//
// Written against the C interfaces alone, so that it links none of the C++
// run-time support. Exit status: 0 when every page came whole and all but
// the first handshake resumed, 1 otherwise, 2 for a wrong command line.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int kMarkets[] = {11, 12};
constexpr int kDefaultPagesPerMarket = 21;
constexpr size_t kReadSize = 65536;

struct Answer {
  char* bytes = nullptr;
  size_t capacity = 0;
};

// One page: false unless it arrived whole (a page of the site is never
// under 100 KB, the one without rows included).
bool fetchPage(SSL_CTX* context, uint16_t port, int market, int page, SSL_SESSION** session,
               Answer* answer, bool* resumed) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return false;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bool ok = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  SSL* tls = ok ? SSL_new(context) : nullptr;
  ok = tls != nullptr && SSL_set1_host(tls, "localhost") == 1 &&
       SSL_set_tlsext_host_name(tls, "localhost") == 1 && SSL_set_fd(tls, fd) == 1;
  if (ok && *session != nullptr) ok = SSL_set_session(tls, *session) == 1;
  ok = ok && SSL_connect(tls) == 1;
  *resumed = ok && SSL_session_reused(tls) == 1;
  char request[160];
  int requestLength = std::snprintf(request, sizeof request,
                                    "GET /markets/kabu/historical/?hp=weekly&ba=%d&Gcode=00&hm=%d "
                                    "HTTP/1.0\r\nHost: localhost\r\n\r\n",
                                    market, page);
  ok = ok && SSL_write(tls, request, requestLength) == requestLength;
  size_t length = 0;
  while (ok) {
    if (answer->capacity - length < kReadSize) {
      size_t capacity = answer->capacity * 2 + kReadSize;
      char* grown = static_cast<char*>(std::realloc(answer->bytes, capacity));
      if (grown == nullptr) return false;
      answer->bytes = grown;
      answer->capacity = capacity;
    }
    int received = SSL_read(tls, answer->bytes + length, static_cast<int>(kReadSize));
    if (received <= 0) break;
    length += static_cast<size_t>(received);
  }
  if (tls != nullptr) {
    // TLS 1.3 sends its tickets after the handshake: only now is the
    // session to offer next known.
    if (ok) {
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
  return ok && length > 100000;
}

}  // namespace

int main(int argc, char** argv) {
  int pagesPerMarket = kDefaultPagesPerMarket;
  if (argc >= 5 && std::strcmp(argv[argc - 2], "--pages") == 0) {
    pagesPerMarket = std::atoi(argv[argc - 1]);
    argc -= 2;
  }
  if (argc != 3 && argc != 4) return 2;
  int port = std::atoi(argv[1]);
  bool systemRoots = std::strcmp(argv[2], "--system") == 0 && argc == 3;
  bool caFile = std::strcmp(argv[2], "--cafile") == 0 && argc == 4;
  if (port <= 0 || port > 65535 || (!systemRoots && !caFile) || pagesPerMarket < 1) return 2;

  OPENSSL_init_ssl(OPENSSL_INIT_NO_LOAD_CONFIG | OPENSSL_INIT_NO_LOAD_SSL_STRINGS |
                       OPENSSL_INIT_NO_LOAD_CRYPTO_STRINGS | OPENSSL_INIT_NO_ATEXIT,
                   nullptr);
  SSL_CTX* context = SSL_CTX_new(TLS_client_method());
  if (context == nullptr) return 1;
  SSL_CTX_set_verify(context, SSL_VERIFY_PEER, nullptr);
  const char* folder = std::getenv("SSL_CERT_DIR");
  bool ok = systemRoots ? folder != nullptr && SSL_CTX_load_verify_dir(context, folder) == 1
                        : SSL_CTX_load_verify_locations(context, argv[3], nullptr) == 1;
  SSL_SESSION* session = nullptr;
  Answer answer;
  int resumed = 0;
  for (int market : kMarkets) {
    for (int page = 1; ok && page <= pagesPerMarket; ++page) {
      bool reused = false;
      ok = fetchPage(context, static_cast<uint16_t>(port), market, page, &session, &answer,
                     &reused);
      if (reused) ++resumed;
    }
  }
  // Freed as the program frees its own; the library itself is not torn down.
  if (session != nullptr) SSL_SESSION_free(session);
  SSL_CTX_free(context);
  std::free(answer.bytes);
  return ok && resumed == 2 * pagesPerMarket - 1 ? 0 : 1;
}
