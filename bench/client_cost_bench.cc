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
#include <benchmark/benchmark.h>
#include <openssl/ssl.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "bare_tls_client.h"
#include "net/quote_client.h"
#include "support/shared_certificates.h"
#include "support/test_site.h"

namespace {

void noSleep(uint32_t) {}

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
