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
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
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

std::string pageRequest(int page) {
  return "GET /markets/kabu/historical/?hp=weekly&ba=11&Gcode=00&hm=" + std::to_string(page) +
         " HTTP/1.0\r\nHost: localhost\r\n\r\n";
}

// One page with a full handshake on a context made once: connect, verify,
// request, read to the end, close. False when anything failed.
bool barePage(SSL_CTX* context, uint16_t port, int page, std::vector<char>& answer) {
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
  std::string request = pageRequest(page);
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

// state.range(0): 0 for a roots file of one root, 1 for the system's roots.
void BM_ClientCost(benchmark::State& state) {
  bool systemRoots = state.range(0) == 1;
  const TestCertificates& certificates = sharedTestCertificates();
  std::string rootsFile = certificates.rootCert;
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
  if (systemRoots) unsetenv("SSL_CERT_FILE");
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

}  // namespace
