// What the program's whole process costs, start-up and end included: the
// CPU time (user and system) the child spent, from wait4, never the wall
// time (a run ends with a pause that is the site's pacing, not work).
//
//   build/tarlox_bench --benchmark_filter='Startup|RunPerPage'
//   TARLOX_BENCH_PROGRAM=old/tarlox build/tarlox_bench --benchmark_filter=...
//
// BM_StartupCost, the time column being the child's CPU time per run:
//   /0  `tarlox ?`: the banner and the help, nothing else;
//   /1  a run with no market selected, against the local test site: the
//       settings read, the folder made, then the run stops;
//   /2  one market of one page (`tarlox t`, 30 stocks), and the page
//       without rows that ends it: the least run that fetches anything.
// Counters: user_ms and sys_ms, the two parts of that time.
//
// BM_RunPerPageVsResumingClient weighs a whole run of two markets of 21
// pages each, the last without rows (`tarlox t s`, one context per run),
// against tarlox_resuming_client (bench/resuming_client), a bare client
// that fetches the same 42 pages with one context per run, its roots
// loaded once, and its TLS session resumed from page to page. Both are
// programs of their own, run as children and measured the same way, so
// that each pays its process start-up, the loading of the TLS library and
// its set-up; the same bare client inside this process, which pays none of
// that, is weighed too, for the per-page work alone:
//   /0  the roots a one-root cafile;
//   /1  the system's roots: the hashed folder (SSL_CERT_DIR) with the test
//       root added, which both read as the program reads a system's.
// Counters: run_ms_per_page (the program's CPU per page, its start-up and
// end spread over the pages), bare_ms_per_page (the bare client program's,
// the same way), ratio their quotient (the figure held against 1.1);
// marginal_ratio the quotient of what one more page costs each, taken from
// a second, short site of two pages a market (the page of rows and the one
// without), which both programs fetch too: (CPU of 42 pages - CPU of 4
// pages) / 38 for each, so that what a run costs whatever its length
// (start-up, settings, name look-up, files, end) drops out; run_fixed_ms
// and bare_fixed_ms that cost, the 4 pages' CPU less four pages' worth;
// inproc_ms_per_page (the bare client inside this process, this thread's
// CPU) and inproc_ratio the program's over it; bare_resumed the share of
// the in-process client's handshakes that resumed (the program of the
// bare client fails unless all but its first resume).
#include <benchmark/benchmark.h>
#include <openssl/ssl.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bare_tls_client.h"
#include "support/run_program.h"
#include "support/shared_certificates.h"
#include "support/temp_dir.h"
#include "support/test_site.h"

namespace {

enum StartupCase {
  kHelp = 0,
  kNoMarket = 1,
  kOneMarketOnePage = 2,
};

// The program and its settings in a folder of their own, pointed at `site`.
struct ProgramUnderBench {
  TempDir dir;
  std::string program;

  // TARLOX_BENCH_PROGRAM names another build to weigh (an older one, say),
  // so that before and after run side by side on one machine.
  void install() {
    const char* other = std::getenv("TARLOX_BENCH_PROGRAM");
    program = installProgramUnderTest(other != nullptr && *other != '\0' ? other : TARLOX_BINARY,
                                      dir.path());
  }

  void writeSettings(const TestSite& site, const std::string& caFile, const std::string& extra) {
    dir.write("tarlox.ini", "[Path]\ncsvout=" + dir.file("out") + "\n[Site]\nhost=localhost\nport=" +
                                std::to_string(site.port()) + "\ncafile=" + caFile +
                                "\ntimeout=10\n" + extra);
  }

  // Every run finds the folder as the first did: no week file there yet.
  void clearOutput() const {
    for (const std::string& name : fileNamesIn(dir.file("out"))) {
      std::remove(dir.file("out/" + name).c_str());
    }
  }
};

void BM_StartupCost(benchmark::State& state) {
  auto which = static_cast<StartupCase>(state.range(0));
  const TestCertificates& certificates = sharedTestCertificates();
  SiteContent content;
  content.stocksPerMarket = 30;  // one page
  TestSite site(content, SiteScenario{});
  if (!site.start(certificates.localhostCert, certificates.localhostKey)) {
    state.SkipWithError("the test site did not start");
    return;
  }
  ProgramUnderBench bench;
  bench.install();
  // No market of its own: `t` selects the one market of the last case.
  bench.writeSettings(site, certificates.rootCert, "[Market]\nprime=off\nstandard=off\n");
  std::vector<std::string> arguments;
  int expectedStatus = 0;
  if (which == kHelp) arguments = {"?"};
  if (which == kNoMarket) expectedStatus = 1;
  if (which == kOneMarketOnePage) arguments = {"t"};

  double userMs = 0;
  double sysMs = 0;
  int runs = 0;
  for (auto _ : state) {
    bench.clearOutput();
    int answersBefore = site.pageAnswers();
    ProgramResult result = runProgram(bench.program, arguments, bench.dir.path());
    if (result.exitStatus != expectedStatus || result.cpuMs < 0 ||
        (which == kOneMarketOnePage && site.pageAnswers() - answersBefore != 2)) {
      state.SkipWithError("the run did not end as it should");
      break;
    }
    state.SetIterationTime(result.cpuMs / 1e3);
    userMs += result.userMs;
    sysMs += result.cpuMs - result.userMs;
    ++runs;
  }
  if (runs == 0) return;
  state.counters["user_ms"] = userMs / runs;
  state.counters["sys_ms"] = sysMs / runs;
}
BENCHMARK(BM_StartupCost)
    ->Arg(kHelp)
    ->Arg(kNoMarket)
    ->Arg(kOneMarketOnePage)
    ->Iterations(40)
    ->Repetitions(5)
    ->UseManualTime()
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

constexpr int kPagesPerMarket = 21;

// The bare client's run: one context, its roots loaded once, the session
// of each page offered on the next. False unless every page came whole.
bool resumingRun(const std::string& caFile, const std::string& caFolder, uint16_t port,
                 std::vector<char>& answer) {
  SSL_CTX* context = SSL_CTX_new(TLS_client_method());
  if (context == nullptr) return false;
  SSL_CTX_set_verify(context, SSL_VERIFY_PEER, nullptr);
  bool ok = caFile.empty() ? SSL_CTX_load_verify_dir(context, caFolder.c_str()) == 1
                           : SSL_CTX_load_verify_locations(context, caFile.c_str(), nullptr) == 1;
  SSL_SESSION* session = nullptr;
  for (int market : {11, 12}) {
    for (int page = 1; ok && page <= kPagesPerMarket; ++page) {
      ok = barePage(context, port, page, answer, market, &session);
    }
  }
  if (session != nullptr) SSL_SESSION_free(session);
  SSL_CTX_free(context);
  return ok;
}

// A site, the program set up for it, and the bare client's command line
// for the same pages: the two programs fetch them side by side.
struct SideBySide {
  TestSite& site;
  int pagesPerMarket;
  ProgramUnderBench bench;
  std::vector<std::string> clientArguments;

  SideBySide(TestSite& target, int pages) : site(target), pagesPerMarket(pages) {}

  // Starts the site and installs the program for it; the roots are
  // `caFile`, or the system's when it is empty. False when the site did not
  // start.
  bool prepare(const TestCertificates& certificates, const std::string& caFile) {
    if (!site.start(certificates.localhostCert, certificates.localhostKey)) return false;
    bench.install();
    bench.writeSettings(site, caFile, "");
    clientArguments = {std::to_string(site.port())};
    if (caFile.empty()) {
      clientArguments.push_back("--system");
    } else {
      clientArguments.push_back("--cafile");
      clientArguments.push_back(caFile);
    }
    clientArguments.push_back("--pages");
    clientArguments.push_back(std::to_string(pagesPerMarket));
    return true;
  }

  // One run of the program and one of the bare client; false, with the
  // reason, when either did not fetch every page once.
  bool run(const std::vector<std::string>& environment, ProgramResult* program,
           ProgramResult* client, const char** why) {
    const int pages = 2 * pagesPerMarket;
    bench.clearOutput();
    int answersBefore = site.pageAnswers();
    *program = runProgram(bench.program, {"t", "s"}, bench.dir.path(), environment);
    if (program->exitStatus != 0 || program->cpuMs < 0 ||
        site.pageAnswers() - answersBefore != pages) {
      *why = "the program's run did not fetch every page once";
      return false;
    }
    answersBefore = site.pageAnswers();
    *client = runProgram(TARLOX_RESUMING_CLIENT, clientArguments, bench.dir.path(), environment);
    if (client->exitStatus != 0 || client->cpuMs < 0 ||
        site.pageAnswers() - answersBefore != pages) {
      *why = "the bare client program did not fetch every page once, resumed";
      return false;
    }
    return true;
  }
};

// state.range(0): 0 for a cafile of the test root, 1 for the system's roots.
void BM_RunPerPageVsResumingClient(benchmark::State& state) {
  bool systemRoots = state.range(0) == 1;
  const TestCertificates& certificates = sharedTestCertificates();
  RootsEnvironment environment;
  unsetenv("SSL_CERT_FILE");
  unsetenv("SSL_CERT_DIR");
  std::string caFile = certificates.rootCert;
  std::string caFolder;
  std::vector<std::string> childEnvironment;
  if (systemRoots) {
    caFile.clear();
    caFolder = systemFolderWithTestRoot();
    if (caFolder.empty()) {
      state.SkipWithError("the hashed root folder could not be made");
      return;
    }
    childEnvironment.push_back("SSL_CERT_DIR=" + caFolder);
  }
  SiteContent content;
  // 19 pages of 50 rows, one of 40, then the page without rows that ends
  // the market.
  content.stocksPerMarket = (kPagesPerMarket - 1) * 50 - 10;
  TestSite site(content, SiteScenario{});
  SideBySide full(site, kPagesPerMarket);
  // Two pages a market: 30 rows, then the page without rows.
  SiteContent shortContent;
  shortContent.stocksPerMarket = 30;
  TestSite shortSite(shortContent, SiteScenario{});
  SideBySide brief(shortSite, 2);
  if (!full.prepare(certificates, caFile) || !brief.prepare(certificates, caFile)) {
    state.SkipWithError("a test site did not start");
    return;
  }

  std::vector<char> answer;
  double runMs = 0;
  double bareMs = 0;
  double inProcessMs = 0;
  double shortRunMs = 0;
  double shortBareMs = 0;
  int runs = 0;
  int bareConnections = 0;
  int bareResumed = 0;
  for (auto _ : state) {
    ProgramResult result;
    ProgramResult client;
    ProgramResult shortRun;
    ProgramResult shortClient;
    const char* why = nullptr;
    if (!full.run(childEnvironment, &result, &client, &why) ||
        !brief.run(childEnvironment, &shortRun, &shortClient, &why)) {
      state.SkipWithError(why);
      break;
    }
    int connectionsBefore = site.connections();
    int resumedBefore = site.resumedHandshakes();
    double start = threadCpuMs();
    bool bare = resumingRun(caFile, caFolder, site.port(), answer);
    double end = threadCpuMs();
    if (!bare) {
      state.SkipWithError("a page of the bare client did not arrive whole");
      break;
    }
    bareConnections += site.connections() - connectionsBefore;
    bareResumed += site.resumedHandshakes() - resumedBefore;
    runMs += result.cpuMs;
    bareMs += client.cpuMs;
    shortRunMs += shortRun.cpuMs;
    shortBareMs += shortClient.cpuMs;
    inProcessMs += end - start;
    ++runs;
  }
  if (runs == 0) return;
  const double pages = 2.0 * kPagesPerMarket * runs;
  state.counters["run_ms_per_page"] = runMs / pages;
  state.counters["bare_ms_per_page"] = bareMs / pages;
  state.counters["ratio"] = runMs / bareMs;
  const double briefPages = 2.0 * brief.pagesPerMarket;
  const double extraPages = (2.0 * full.pagesPerMarket - briefPages) * runs;
  const double runMarginal = (runMs - shortRunMs) / extraPages;
  const double bareMarginal = (bareMs - shortBareMs) / extraPages;
  state.counters["marginal_ratio"] = runMarginal / bareMarginal;
  state.counters["run_fixed_ms"] = shortRunMs / runs - briefPages * runMarginal;
  state.counters["bare_fixed_ms"] = shortBareMs / runs - briefPages * bareMarginal;
  state.counters["inproc_ms_per_page"] = inProcessMs / pages;
  state.counters["inproc_ratio"] = runMs / inProcessMs;
  state.counters["bare_resumed"] =
      bareConnections > 0 ? static_cast<double>(bareResumed) / bareConnections : 0;
}
BENCHMARK(BM_RunPerPageVsResumingClient)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(8)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

}  // namespace
