// tarlox_test_site: the local test quote site as a program of its own, for
// the end-to-end tests and the demo.
//
//   tarlox_test_site --make-certs DIR
//       Writes the test certificates into the existing folder DIR: root.pem
//       (the root a client must trust), localhost.pem/.key (valid for
//       localhost, 127.0.0.1 and ::1), name-only.pem/.key (localhost
//       only), other-host.pem/.key, expired.pem/.key, self-signed.pem/.key
//       and unknown-root.pem.
//
//   tarlox_test_site --cert FILE --key FILE [options]
//       Serves weekly pages on 127.0.0.1 until SIGTERM or SIGINT, until
//       --max-connections connections are served, or until --max-seconds
//       have passed. What it serves is told in site_content.h.
//       --bind ADDRESS         numeric address to listen on instead of
//                              127.0.0.1 (::1, say)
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
//       --repeat-last-page     pages past a market's last answer with the
//                              last page again
//       --no-content-length    answers without their Content-Length header
//       --chunk-bytes BYTES    answers go out chunked ("Transfer-Encoding:
//                              chunked"), in chunks of at most BYTES bytes
//       --chunk-edge OFFSET    answers go out chunked, with a chunk ending
//                              at body offset OFFSET (repeatable)
//       --chunked-content-length N  chunked answers carry "Content-Length:
//                              N" as well
//       --week-moves-after N   the site moves on to the next week after N
//                              page answers in all (repeatable, each a
//                              larger total, each one more week)
//       --fault PAGE:KIND[:ARG[:ARG]][xTIMES]
//                              page PAGE (hm=) misbehaves, for its first
//                              TIMES requests (a count, or "all"; default
//                              1); repeatable, faults of one page take its
//                              requests in the order given. KIND:
//         refuse               the site stops listening after the answer to
//                              page PAGE-1 (page 1: at once) and never
//                              listens again; no ARG, no xTIMES
//         stall-handshake      TIMES connections after the answer to page
//                              PAGE-1 (page 1: the first ones) never get TLS
//         cut:BYTES            the first BYTES bytes of the answer, then the
//                              TCP close without the TLS close
//         cut-close:BYTES      the same, ended with the TLS close
//         reset:BYTES          the first BYTES bytes, then a reset
//         drip[:MS]            the whole answer, a byte every MS
//                              milliseconds (default 1000)
//         status[:CODE[:BYTES]]  an HTML error page of BYTES bytes (default
//                              50000) with status CODE (default 503)
//         garbage:BYTES        BYTES bytes of binary garbage, no header
//         maintenance[:BYTES]  "200 OK" with a maintenance page of BYTES
//                              bytes (default 60000), none of the page's
//                              markers
//         serve-page:OTHER     the whole answer of page OTHER instead
//         unknown-layout       the page with its rows in a layout the
//                              parser does not know
//         endless              "200 OK" without Content-Length, then lines
//                              for as long as the client reads them
//         hold-open            the whole answer, then the connection held
//                              open until the client leaves
//         bad-chunk-line[:OFFSET]  the answer chunked, with the size line
//                              of the first chunk from body offset OFFSET
//                              (default 0) reading "zz"
//       e.g. --fault 2:cut:3000x2 --fault 3:status:503:800xall
//            --fault 1:maintenancexall --fault 2:serve-page:1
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
#include <vector>

#include "support/test_certificates.h"
#include "support/test_site.h"

namespace {

struct Options {
  std::string makeCerts;
  std::string cert;
  std::string key;
  std::string bind = "127.0.0.1";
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

// Splits `text` at every `separator`.
std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  for (size_t start = 0;;) {
    size_t end = text.find(separator, start);
    parts.push_back(text.substr(start, end - start));
    if (end == std::string::npos) return parts;
    start = end + 1;
  }
}

// PAGE:KIND[:ARG[:ARG]][xTIMES]; see the top of this file.
bool parseFault(const std::string& text, PageFault* fault) {
  std::string spec = text;
  size_t times = spec.rfind('x');  // no kind has an x in its name
  long number = 0;
  if (times != std::string::npos) {
    std::string count = spec.substr(times + 1);
    if (count == "all") {
      fault->times = -1;
    } else if (parseNumber(count.c_str(), 1, 1000000000L, &number)) {
      fault->times = static_cast<int>(number);
    } else {
      return false;
    }
    spec.resize(times);
  }
  std::vector<std::string> parts = split(spec, ':');
  if (parts.size() < 2 || !parseNumber(parts[0].c_str(), 1, 1000000L, &number)) return false;
  fault->page = static_cast<int>(number);
  const std::string& kind = parts[1];
  size_t arguments = parts.size() - 2;
  auto argument = [&](size_t at, long low, long high, long* out) {
    return parseNumber(parts[2 + at].c_str(), low, high, out);
  };
  if (kind == "refuse" || kind == "stall-handshake") {
    fault->kind = kind == "refuse" ? FaultKind::kRefuse : FaultKind::kStallHandshake;
    return arguments == 0 && (kind != "refuse" || times == std::string::npos);
  }
  if (kind == "drip") {
    fault->kind = FaultKind::kDrip;
    if (arguments > 1) return false;
    if (arguments == 1 && !argument(0, 0, 3600000L, &number)) return false;
    if (arguments == 1) fault->intervalMs = static_cast<int>(number);
    return true;
  }
  if (kind == "unknown-layout" || kind == "endless" || kind == "hold-open") {
    fault->kind = kind == "endless"     ? FaultKind::kEndless
                  : kind == "hold-open" ? FaultKind::kHoldOpen
                                        : FaultKind::kUnknownLayout;
    return arguments == 0;
  }
  if (kind == "maintenance" || kind == "bad-chunk-line") {
    bool maintenance = kind == "maintenance";
    fault->kind = maintenance ? FaultKind::kMaintenance : FaultKind::kBadChunkLine;
    fault->bytes = maintenance ? 60000 : 0;
    if (arguments > 1) return false;
    if (arguments == 1 && !argument(0, 0, 1000000000L, &number)) return false;
    if (arguments == 1) fault->bytes = number;
    return true;
  }
  if (kind == "serve-page") {
    fault->kind = FaultKind::kServePage;
    if (arguments != 1 || !argument(0, 1, 1000000L, &number)) return false;
    fault->otherPage = static_cast<int>(number);
    return true;
  }
  if (kind == "status") {
    fault->kind = FaultKind::kStatus;
    fault->bytes = 50000;
    if (arguments > 2) return false;
    if (arguments >= 1 && !argument(0, 100, 999, &number)) return false;
    if (arguments >= 1) fault->status = static_cast<int>(number);
    if (arguments == 2 && !argument(1, 0, 1000000000L, &number)) return false;
    if (arguments == 2) fault->bytes = number;
    return true;
  }
  if (kind == "cut") {
    fault->kind = FaultKind::kCut;
  } else if (kind == "cut-close") {
    fault->kind = FaultKind::kCutWithClose;
  } else if (kind == "reset") {
    fault->kind = FaultKind::kReset;
  } else if (kind == "garbage") {
    fault->kind = FaultKind::kGarbage;
  } else {
    return false;
  }
  if (arguments != 1 || !argument(0, 0, 1000000000L, &number)) return false;
  fault->bytes = number;
  return true;
}

bool parseOptions(int argc, char** argv, Options* options) {
  for (int i = 1; i < argc; ++i) {
    std::string name = argv[i];
    if (name == "--repeat-last-page") {
      options->scenario.repeatLastPage = true;
      continue;
    }
    if (name == "--no-content-length") {
      options->scenario.omitContentLength = true;
      continue;
    }
    if (i + 1 >= argc) return false;
    const char* value = argv[++i];
    long number = 0;
    if (name == "--make-certs") {
      options->makeCerts = value;
    } else if (name == "--cert") {
      options->cert = value;
    } else if (name == "--key") {
      options->key = value;
    } else if (name == "--bind") {
      options->bind = value;
    } else if (name == "--port-file") {
      options->portFile = value;
    } else if (name == "--week") {
      if (!parseDate(value, &options->content)) return false;
    } else if (name == "--fault") {
      PageFault fault;
      if (!parseFault(value, &fault)) return false;
      options->scenario.faults.push_back(fault);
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
    } else if (name == "--chunk-bytes" && number >= 1) {
      options->scenario.chunkBytes = static_cast<size_t>(number);
    } else if (name == "--chunk-edge") {
      options->scenario.chunkEdges.push_back(static_cast<size_t>(number));
    } else if (name == "--chunked-content-length") {
      options->scenario.chunkedContentLength = number;
    } else if (name == "--week-moves-after") {
      options->scenario.weekMovesAfterAnswers.push_back(static_cast<int>(number));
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
  if (!site.start(options.cert, options.key, static_cast<uint16_t>(options.port),
                  options.bind.c_str())) {
    std::fprintf(stderr, "tarlox_test_site: cannot listen with %s\n", options.cert.c_str());
    return 1;
  }
  if (!options.portFile.empty() && !writePortFile(options.portFile, site.port())) {
    std::fprintf(stderr, "tarlox_test_site: cannot write %s\n", options.portFile.c_str());
    return 1;
  }
  bool ipv6 = options.bind.find(':') != std::string::npos;
  std::fprintf(stderr, "tarlox_test_site: listening on %s%s%s:%u\n", ipv6 ? "[" : "",
               options.bind.c_str(), ipv6 ? "]" : "", site.port());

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
                 "       tarlox_test_site --cert FILE --key FILE [--bind ADDRESS] [--port N]\n"
                 "         [--port-file FILE]\n"
                 "         [--stocks N] [--week YYYY-MM-DD] [--empty-market CODE]...\n"
                 "         [--padding BYTES] [--short-answers N] [--short-bytes BYTES]\n"
                 "         [--max-connections N] [--max-seconds S]\n"
                 "         [--repeat-last-page] [--no-content-length]\n"
                 "         [--chunk-bytes BYTES] [--chunk-edge OFFSET]...\n"
                 "         [--chunked-content-length N] [--week-moves-after N]...\n"
                 "         [--fault PAGE:KIND[:ARG[:ARG]][xTIMES]]...\n");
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
