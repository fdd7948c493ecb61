// The client's CPU per page against a bare TLS loop that keeps one context
// with its roots loaded once and makes a full handshake for every page:
// what the real client (connection, handshake, request, answer, conversion,
// parsing) costs beyond the least any client must spend. Run alone:
//
//   build/tarlox_bench --benchmark_filter=ClientCost
//
// Counters: client_ms and bare_ms are CPU milliseconds per page of this
// thread only (the local site runs on a thread of its own), ratio is their
// quotient, resumed the share of the client's handshakes that resumed a
// session.
//
// BM_TwoMarketRunCost weighs a whole run of two markets (three pages each)
// the same way, so that what a run spends once (its trusted roots, its
// clients) shows beside the pages themselves; the bare loop is a minimal
// TLS client that loads its roots once per run:
//
//   build/tarlox_bench --benchmark_filter=TwoMarketRun
//
// Counters: run_ms and bare_ms are CPU milliseconds per run of this thread,
// ratio their quotient.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <netinet/in.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "net/quote_client.h"
#include "support/shared_certificates.h"
#include "support/test_site.h"

namespace {

double threadCpuMs() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

void noSleep(uint32_t) {}

std::string pageRequest(int market, int page) {
  return "GET /markets/kabu/historical/?hp=weekly&ba=" + std::to_string(market) +
         "&Gcode=00&hm=" + std::to_string(page) + " HTTP/1.0\r\nHost: localhost\r\n\r\n";
}

// One page with a full handshake on a context made once: connect, verify,
// request, read to the end, close. False when anything failed.
bool barePage(SSL_CTX* context, uint16_t port, int page, std::vector<char>& answer,
              int market = 11) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return false;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bool ok = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  SSL* tls = ok ? SSL_new(context) : nullptr;
  ok = tls != nullptr && SSL_set1_host(tls, "localhost") == 1 &&
       SSL_set_tlsext_host_name(tls, "localhost") == 1 && SSL_set_fd(tls, fd) == 1 &&
       SSL_connect(tls) == 1;
  std::string request = pageRequest(market, page);
  ok = ok && SSL_write(tls, request.data(), static_cast<int>(request.size())) > 0;
  size_t length = 0;
  while (ok) {
    if (answer.size() - length < 65536) answer.resize(answer.size() * 2 + 65536);
    int received = SSL_read(tls, answer.data() + length, 65536);
    if (received <= 0) break;
    length += static_cast<size_t>(received);
  }
  if (tls != nullptr) {
    SSL_shutdown(tls);
    SSL_free(tls);
  }
  close(fd);
  return ok && length > 100000;
}

// A bundle of the system's roots and the test root, for the case of the
// system's roots: the client then loads a full-size store.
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

// The variables that tell the library where the system's roots are, put
// back as they were when a variant ends, so that the next one (and the
// other benchmarks) see the machine's own setting.
class RootsEnvironment {
 public:
  RootsEnvironment() : file_(saved("SSL_CERT_FILE")), dir_(saved("SSL_CERT_DIR")) {}
  ~RootsEnvironment() {
    restore("SSL_CERT_FILE", file_);
    restore("SSL_CERT_DIR", dir_);
  }
  RootsEnvironment(const RootsEnvironment&) = delete;
  RootsEnvironment& operator=(const RootsEnvironment&) = delete;

 private:
  static std::optional<std::string> saved(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
  }
  static void restore(const char* name, const std::optional<std::string>& value) {
    if (value) {
      setenv(name, value->c_str(), 1);
    } else {
      unsetenv(name);
    }
  }
  std::optional<std::string> file_;
  std::optional<std::string> dir_;
};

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

// The system's hashed root folder with the test root added under its own
// hash, as update-ca-certificates would leave it had the test root been
// installed: the library then looks up just the roots a chain needs, as it
// does in the system's folder. Empty when it cannot be made. Lies in the
// test certificates' folder, which is removed at exit.
std::string systemFolderWithTestRoot() {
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
  std::snprintf(hash, sizeof hash, "%08lx", X509_subject_name_hash(root));
  X509_free(root);
  // A system root with the same subject hash keeps its number; the library
  // tries every number in turn.
  for (int number = 0; number < 100; ++number) {
    std::string name = folder + "/" + hash + "." + std::to_string(number);
    struct stat existing {};
    if (lstat(name.c_str(), &existing) == 0) continue;
    if (symlink(rootCert.c_str(), name.c_str()) != 0) return "";
    path = folder;
    return path;
  }
  return "";
}

// state.range(0): 0 for a roots file of one root, 1 for the system's roots.
void BM_ClientCost(benchmark::State& state) {
  bool systemRoots = state.range(0) == 1;
  const TestCertificates& certificates = sharedTestCertificates();
  std::string rootsFile = certificates.rootCert;
  RootsEnvironment environment;
  if (systemRoots) {
    rootsFile = systemBundleWithTestRoot();
    // Where the library looks for the system's roots.
    setenv("SSL_CERT_FILE", rootsFile.c_str(), 1);
  }
  SiteContent content;
  content.stocksPerMarket = 150;  // three pages of 50 rows, about 150 KB each
  TestSite site(content, SiteScenario{});
  if (!site.start(certificates.localhostCert, certificates.localhostKey)) {
    state.SkipWithError("the test site did not start");
    return;
  }
  QuoteSite quoteSite;
  quoteSite.host = "localhost";
  quoteSite.port = site.port();
  quoteSite.caFile = systemRoots ? "" : rootsFile;
  QuoteClient client(quoteSite);
  client.sleeper = noSleep;

  SSL_CTX* context = SSL_CTX_new(TLS_client_method());
  SSL_CTX_set_verify(context, SSL_VERIFY_PEER, nullptr);
  if (systemRoots) {
    SSL_CTX_set_default_verify_paths(context);
  } else {
    SSL_CTX_load_verify_locations(context, rootsFile.c_str(), nullptr);
  }

  std::vector<QuoteRow> rows;
  std::vector<char> answer;
  double clientMs = 0;
  double bareMs = 0;
  int page = 0;
  int handshakesBefore = site.resumedHandshakes();
  int connectionsBefore = site.connections();
  for (auto _ : state) {
    int32_t month = 1, day = 1, rowCount = 0;
    double start = threadCpuMs();
    client.fetchWeekPage(11, page % 3 + 1, 0, &month, &day, &rowCount, rows);
    double middle = threadCpuMs();
    bool bare = barePage(context, site.port(), page % 3 + 1, answer);
    double end = threadCpuMs();
    if (rowCount != 50 || !bare) {
      state.SkipWithError("a page did not arrive whole");
      break;
    }
    clientMs += middle - start;
    bareMs += end - middle;
    ++page;
  }
  SSL_CTX_free(context);
  if (page == 0) return;
  // Every other connection was the bare loop's, which never resumes.
  int clientConnections = (site.connections() - connectionsBefore) / 2;
  state.counters["client_ms"] = clientMs / page;
  state.counters["bare_ms"] = bareMs / page;
  state.counters["ratio"] = clientMs / bareMs;
  state.counters["resumed"] =
      clientConnections > 0
          ? static_cast<double>(site.resumedHandshakes() - handshakesBefore) / clientConnections
          : 0;
}
BENCHMARK(BM_ClientCost)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(42)
    ->Repetitions(7)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);


// The roots a run trusts, and whether its markets share one context:
enum RunRoots {
  kOneRootOwnContexts = 0,         // a roots file of the test root, a context per client
  kSystemBundleOwnContexts = 1,    // the system's bundle file, a context per client
  kSystemFolderSharedContext = 2,  // the system's hashed folder, one context per run
  kSystemBundleSharedContext = 3,  // the system's bundle file, one context per run
};

// One market as a run fetches it: a client of its own (on the run's context
// when there is one), its three pages, then the client's end. False unless
// every page came whole.
bool fetchMarket(const QuoteSite& quoteSite, SSL_CTX* runContext, int market,
                 std::vector<QuoteRow>& rows) {
  QuoteClient client(quoteSite, Pacing{}, allocateAnswerBuffer, runContext);
  client.sleeper = noSleep;
  if (client.ready == 0) return false;
  for (int page = 1; page <= 3; ++page) {
    int32_t month = 1, day = 1, rowCount = 0;
    int32_t result = client.fetchWeekPage(market, page, 0, &month, &day, &rowCount, rows);
    if (result != kFetchRows || rowCount != kSiteRowsPerPage) return false;
  }
  return true;
}

bool clientRun(const QuoteSite& quoteSite, bool sharedContext, std::vector<QuoteRow>& rows) {
  SSL_CTX* runContext = nullptr;
  if (sharedContext) {
    runContext = makeSiteTlsContext(quoteSite.caFile);
    if (runContext == nullptr) return false;
  }
  bool ok = fetchMarket(quoteSite, runContext, 11, rows) &&
            fetchMarket(quoteSite, runContext, 12, rows);
  releaseSiteTlsContext(runContext);
  return ok;
}

// The yardstick: one context per run with the roots loaded from one file,
// and a full handshake for each of the six pages.
bool bareRun(const std::string& rootsFile, uint16_t port, std::vector<char>& answer) {
  SSL_CTX* context = SSL_CTX_new(TLS_client_method());
  if (context == nullptr) return false;
  SSL_CTX_set_verify(context, SSL_VERIFY_PEER, nullptr);
  bool ok = SSL_CTX_load_verify_locations(context, rootsFile.c_str(), nullptr) == 1;
  for (int market : {11, 12}) {
    for (int page = 1; ok && page <= 3; ++page) ok = barePage(context, port, page, answer, market);
  }
  SSL_CTX_free(context);
  return ok;
}

// state.range(0): a RunRoots.
void BM_TwoMarketRunCost(benchmark::State& state) {
  auto roots = static_cast<RunRoots>(state.range(0));
  const TestCertificates& certificates = sharedTestCertificates();
  RootsEnvironment environment;
  // Only what the variant sets may steer the library.
  unsetenv("SSL_CERT_FILE");
  unsetenv("SSL_CERT_DIR");
  std::string bareRootsFile = certificates.rootCert;
  QuoteSite quoteSite;
  quoteSite.host = "localhost";
  if (roots == kOneRootOwnContexts) {
    quoteSite.caFile = certificates.rootCert;
  } else {
    bareRootsFile = systemBundleWithTestRoot();
    if (roots == kSystemFolderSharedContext) {
      std::string folder = systemFolderWithTestRoot();
      if (folder.empty()) {
        state.SkipWithError("the hashed root folder could not be made");
        return;
      }
      setenv("SSL_CERT_DIR", folder.c_str(), 1);
    } else {
      setenv("SSL_CERT_FILE", bareRootsFile.c_str(), 1);
    }
  }
  bool sharedContext = roots == kSystemFolderSharedContext || roots == kSystemBundleSharedContext;

  SiteContent content;
  content.stocksPerMarket = 150;  // three pages of 50 rows, about 150 KB each
  TestSite site(content, SiteScenario{});
  if (!site.start(certificates.localhostCert, certificates.localhostKey)) {
    state.SkipWithError("the test site did not start");
    return;
  }
  quoteSite.port = site.port();

  std::vector<QuoteRow> rows;
  std::vector<char> answer;
  // Untimed: the library's first use and the answer buffer's growth are no
  // run's cost, and a variant that cannot fetch shows before any timing.
  if (!clientRun(quoteSite, sharedContext, rows) || !bareRun(bareRootsFile, site.port(), answer)) {
    state.SkipWithError("a page did not arrive whole");
    return;
  }
  double runMs = 0;
  double bareMs = 0;
  int runs = 0;
  for (auto _ : state) {
    double start = threadCpuMs();
    bool run = clientRun(quoteSite, sharedContext, rows);
    double middle = threadCpuMs();
    bool bare = bareRun(bareRootsFile, site.port(), answer);
    double end = threadCpuMs();
    if (!run || !bare) {
      state.SkipWithError("a page did not arrive whole");
      break;
    }
    runMs += middle - start;
    bareMs += end - middle;
    ++runs;
  }
  if (runs == 0) return;
  state.counters["run_ms"] = runMs / runs;
  state.counters["bare_ms"] = bareMs / runs;
  state.counters["ratio"] = runMs / bareMs;
}
BENCHMARK(BM_TwoMarketRunCost)
    ->Arg(kOneRootOwnContexts)
    ->Arg(kSystemBundleOwnContexts)
    ->Arg(kSystemFolderSharedContext)
    ->Arg(kSystemBundleSharedContext)
    ->Iterations(12)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

}  // namespace
