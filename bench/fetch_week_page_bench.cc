// Downloads from the local test quote site: pages per second of the whole
// weekly page download (connect, TLS handshake, request, answer,
// conversion, parsing) with no pause.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

#include "net/quote_client.h"
#include "support/shared_certificates.h"
#include "support/test_site.h"

namespace {

void noSleep(uint32_t) {}

// Starts the site with the test certificates and points `client` at it;
// false, with the benchmark marked as failed, when it cannot.
bool startSiteForClient(TestSite& site, benchmark::State& state, QuoteSite* client) {
  const TestCertificates& certificates = sharedTestCertificates();
  if (!site.start(certificates.localhostCert, certificates.localhostKey)) {
    state.SkipWithError("the test site did not start");
    return false;
  }
  client->host = "localhost";
  client->port = site.port();
  client->caFile = certificates.rootCert;
  return true;
}

// Pages of 50 rows, about 150 KB each, fetched in turn.
void BM_FetchWeekPage(benchmark::State& state) {
  SiteContent content;
  content.stocksPerMarket = 150;
  TestSite site(content, SiteScenario{});
  QuoteSite quoteSite;
  if (!startSiteForClient(site, state, &quoteSite)) return;
  QuoteClient client(quoteSite);
  client.sleeper = noSleep;
  std::vector<QuoteRow> rows;
  int32_t page = 0;
  for (auto _ : state) {
    int32_t month = 1, day = 1, rowCount = 0;
    int32_t result = client.fetchWeekPage(11, page % 3 + 1, 0, &month, &day, &rowCount, rows);
    if (result != 0 || rowCount != 50) {
      state.SkipWithError("a page did not arrive whole");
      break;
    }
    ++page;
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["pages_per_second"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FetchWeekPage)->Unit(benchmark::kMillisecond)->UseRealTime();

// One market of 50 full pages on one client, as a market job fetches it:
// run alone under /usr/bin/time -v for the peak resident memory.
void BM_FetchFiftyPages(benchmark::State& state) {
  SiteContent content;
  content.stocksPerMarket = 50 * 50;
  TestSite site(content, SiteScenario{});
  QuoteSite quoteSite;
  if (!startSiteForClient(site, state, &quoteSite)) return;
  for (auto _ : state) {
    QuoteClient client(quoteSite);
    client.sleeper = noSleep;
    std::vector<QuoteRow> rows;
    for (int32_t page = 1; page <= 50; ++page) {
      int32_t month = 1, day = 1, rowCount = 0;
      client.fetchWeekPage(12, page, 0, &month, &day, &rowCount, rows);
      if (rowCount != 50) state.SkipWithError("a page did not arrive whole");
    }
  }
  state.SetItemsProcessed(state.iterations() * 50);
}
BENCHMARK(BM_FetchFiftyPages)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace
