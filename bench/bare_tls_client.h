// The yardsticks the client and the program are weighed against: a bare
// TLS client of the local test site that does the least any client must
// (connect, handshake with the certificate checked, request, read to the
// end, close) and nothing of the program's own work, and the roots it and
// the program trust.
#ifndef TARLOX_BENCH_BARE_TLS_CLIENT_H_
#define TARLOX_BENCH_BARE_TLS_CLIENT_H_

#include <openssl/ssl.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// CPU milliseconds of the calling thread, user and system time together.
double threadCpuMs();

// One page with a context made beforehand: connect, verify, request, read
// to the end, close. With `session` (which may hold none yet) the page
// offers the session it holds and keeps the one it ends with, as a client
// that resumes does; without, every page makes a full handshake. False
// when anything failed.
bool barePage(SSL_CTX* context, uint16_t port, int page, std::vector<char>& answer,
              int market = 11, SSL_SESSION** session = nullptr);

// A bundle of the system's roots and the test root, for the case of the
// system's roots: the client then loads a full-size store.
std::string systemBundleWithTestRoot();

// The system's hashed root folder with the test root added under its own
// hash, as update-ca-certificates would leave it had the test root been
// installed: the library then looks up just the roots a chain needs, as it
// does in the system's folder. Empty when it cannot be made. Lies in the
// test certificates' folder, which is removed at exit.
std::string systemFolderWithTestRoot();

// The variables that tell the library where the system's roots are, put
// back as they were when a variant ends, so that the next one (and the
// other benchmarks) see the machine's own setting.
class RootsEnvironment {
 public:
  RootsEnvironment();
  ~RootsEnvironment();
  RootsEnvironment(const RootsEnvironment&) = delete;
  RootsEnvironment& operator=(const RootsEnvironment&) = delete;

 private:
  std::optional<std::string> file_;
  std::optional<std::string> dir_;
};

#endif  // TARLOX_BENCH_BARE_TLS_CLIENT_H_
