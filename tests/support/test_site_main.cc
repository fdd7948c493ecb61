// tarlox_test_site: the local test quote site as a program of its own, for
// the end-to-end tests and the demo.
//
//   tarlox_test_site --make-certs DIR
//       Writes the test certificates into the existing folder DIR: root.pem
//       (the root a client must trust), localhost.pem/.key (valid for
//       localhost and 127.0.0.1), other-host.pem/.key, expired.pem/.key,
//       self-signed.pem/.key and unknown-root.pem.
//
//   tarlox_test_site --cert FILE --key FILE [options]
//       Serves weekly pages on 127.0.0.1 until SIGTERM or SIGINT, until
//       --max-connections connections are served, or until --max-seconds
//       have passed. What it serves is told in site_content.h.
//       --port N               port to listen on; 0 (default) any free one
//       --port-file FILE       the port, written once the site listens
//       --stocks N             stocks per market (default 120)
//       --week YYYY-MM-DD      the current week's Friday (default 2025-06-13)
//       --empty-market CODE    the market answers "no data" (repeatable)
//       --padding BYTES        page furniture per page (default 120000)
//       --short-answers N      the first N answers are cut short ...
//       --short-bytes BYTES    ... to this many bytes (default 0)
//       --max-connections N    ends after N connections
//       --max-seconds S        ends after S seconds (default 600)
//
// Exit status: 0 after a normal end, 1 when it could not start, 2 for a
// wrong command line.
#include <signal.h>
#include <time.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "support/test_certificates.h"
#include "support/test_site.h"

namespace {

struct Options {
  std::string makeCerts;
  std::string cert;
  std::string key;
  long port = 0;
  std::string portFile;
  long maxSeconds = 600;
  SiteContent content;
  SiteScenario scenario;
};

bool parseNumber(const char* text, long low, long high, long* out) {
  char* end = nullptr;
  errno = 0;
  long value = std::strtol(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0' || value < low || value > high) return false;
  *out = value;
  return true;
}

bool parseDate(const char* text, SiteContent* content) {
  int year = 0;
  int month = 0;
  int day = 0;
  char extra = 0;
  if (std::sscanf(text, "%4d-%2d-%2d%c", &year, &month, &day, &extra) != 3) return false;
  if (year < 1970 || month < 1 || month > 12 || day < 1 || day > 31) return false;
  content->weekYear = year;
  content->weekMonth = month;
  content->weekDay = day;
  return true;
}

bool parseOptions(int argc, char** argv, Options* options) {
  for (int i = 1; i < argc; ++i) {
    std::string name = argv[i];
    if (i + 1 >= argc) return false;
    const char* value = argv[++i];
    long number = 0;
    if (name == "--make-certs") {
      options->makeCerts = value;
    } else if (name == "--cert") {
      options->cert = value;
    } else if (name == "--key") {
      options->key = value;
    } else if (name == "--port-file") {
      options->portFile = value;
    } else if (name == "--week") {
      if (!parseDate(value, &options->content)) return false;
    } else if (!parseNumber(value, 0, 1000000000L, &number)) {
      return false;
    } else if (name == "--port" && number <= 65535) {
      options->port = number;
    } else if (name == "--stocks" && number <= 100000) {
      options->content.stocksPerMarket = static_cast<int>(number);
    } else if (name == "--empty-market") {
      options->content.emptyMarkets.push_back(static_cast<int>(number));
    } else if (name == "--padding" && number <= 100000000L) {
      options->content.paddingBytes = static_cast<size_t>(number);
    } else if (name == "--short-answers") {
      options->scenario.shortAnswers = static_cast<int>(number);
    } else if (name == "--short-bytes") {
      options->scenario.shortAnswerBytes = static_cast<size_t>(number);
    } else if (name == "--max-connections") {
      options->scenario.maxConnections = static_cast<int>(number);
    } else if (name == "--max-seconds") {
      options->maxSeconds = number;
    } else {
      return false;
    }
  }
  return !options->makeCerts.empty() || (!options->cert.empty() && !options->key.empty());
}

// Written under another name first, so that a script waiting for the file
// never reads half a number.
bool writePortFile(const std::string& path, unsigned port) {
  std::string partial = path + ".partial";
  FILE* file = std::fopen(partial.c_str(), "w");
  if (file == nullptr) return false;
  bool written = std::fprintf(file, "%u\n", port) > 0;
  if (std::fclose(file) != 0 || !written) return false;
  return std::rename(partial.c_str(), path.c_str()) == 0;
}

int serve(const Options& options) {
  // The signals are taken synchronously below; the site's thread inherits
  // the mask and never sees them.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGTERM);
  sigaddset(&stopSignals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  TestSite site(options.content, options.scenario);
  if (!site.start(options.cert, options.key, static_cast<uint16_t>(options.port))) {
    std::fprintf(stderr, "tarlox_test_site: cannot listen with %s\n", options.cert.c_str());
    return 1;
  }
  if (!options.portFile.empty() && !writePortFile(options.portFile, site.port())) {
    std::fprintf(stderr, "tarlox_test_site: cannot write %s\n", options.portFile.c_str());
    return 1;
  }
  std::fprintf(stderr, "tarlox_test_site: listening on 127.0.0.1:%u\n", site.port());

  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(options.maxSeconds);
  while (!site.finished() && std::chrono::steady_clock::now() < deadline) {
    timespec slice{0, 200 * 1000 * 1000};
    if (sigtimedwait(&stopSignals, nullptr, &slice) > 0) break;
  }
  site.stop();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!parseOptions(argc, argv, &options)) {
    std::fprintf(stderr,
                 "usage: tarlox_test_site --make-certs DIR\n"
                 "       tarlox_test_site --cert FILE --key FILE [--port N] [--port-file FILE]\n"
                 "         [--stocks N] [--week YYYY-MM-DD] [--empty-market CODE]...\n"
                 "         [--padding BYTES] [--short-answers N] [--short-bytes BYTES]\n"
                 "         [--max-connections N] [--max-seconds S]\n");
    return 2;
  }
  if (!options.makeCerts.empty()) {
    TestCertificates paths;
    if (!makeTestCertificates(options.makeCerts, &paths)) {
      std::fprintf(stderr, "tarlox_test_site: cannot make certificates in %s\n",
                   options.makeCerts.c_str());
      return 1;
    }
    return 0;
  }
  return serve(options);
}
