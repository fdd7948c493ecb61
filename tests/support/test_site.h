// The local test quote site: a small HTTPS server of our own that answers
// weekly page requests the way the quote site does, on a loopback port. It
// runs in the tests' own process (TestSite) or as the program
// tarlox_test_site (test_site_main.cc) for the end-to-end tests and the demo.
//
// What it serves: see site_content.h.
#ifndef TARLOX_TESTS_SUPPORT_TEST_SITE_H_
#define TARLOX_TESTS_SUPPORT_TEST_SITE_H_

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform.h"
#include "support/site_content.h"

// Ways for the in-process site to misbehave, for the client's tests.
enum class StallPoint {
  kBeforeHandshake,  // accepts the connection and never starts TLS
  kAfterRequest,     // reads the request and never answers
};

// One page's misbehaviour, for the fault tests. The page is the request's
// page number (hm=). Faults that act before a request can be read (refuse,
// stall the handshake) act on the connections that follow the answer to
// the page before it (for page 1: from the first connection on); any
// answer to that page counts, a faulty one too. Several faults of one page
// take its requests in the order of the list, each for its `times`.
// Faults act only on requests with a page number; the answer they break is
// the one the other options make (answerBytes, repeatLastPage,
// omitContentLength, chunking, the week the site is at).
enum class FaultKind {
  kRefuse,          // the site stops listening, so connections are refused,
                    // until listenAgain(); `times` does not apply
  kStallHandshake,  // accepts the connection and never starts TLS
  kCut,             // sends the first `bytes` bytes of the answer, then
                    // closes the TCP connection without the TLS close
  kCutWithClose,    // the same, but ends with the TLS close-notify alert
  kReset,           // sends the first `bytes` bytes, then resets (RST)
  kDrip,            // sends the answer one byte every `intervalMs`
  kStatus,          // answers "HTTP/1.0 <status> ..." with an HTML error
                    // page of `bytes` bytes, Content-Length right, closed
                    // properly
  kGarbage,         // sends `bytes` bytes of binary garbage (invalid UTF-8,
                    // NUL bytes, no HTTP header), then the TLS close
  kMaintenance,     // answers "200 OK" with a whole HTML maintenance page of
                    // `bytes` bytes (faultMaintenanceAnswer) that carries
                    // none of the weekly page's markers, Content-Length
                    // unless omitContentLength, closed properly
  kServePage,       // answers with the whole answer of page `otherPage` of
                    // the same market, period and week, as a cache that
                    // lagged behind does
  kUnknownLayout,   // answers with the page in a layout the parser does not
                    // know (siteUnknownLayoutAnswer), closed properly
  kEndless,         // answers "200 OK" without Content-Length, then ASCII
                    // lines (faultEndlessAnswer) as fast as the client
                    // takes them, until it goes away (closes, resets or
                    // says anything) or the site stops; never the TLS close
  kHoldOpen,        // sends the whole answer, then neither closes nor says
                    // anything more until the client goes away or the
                    // site stops: the answer is whole, its end never comes
  kBadChunkLine,    // the answer chunked (as chunkBytes and chunkEdges say;
                    // in one chunk when they say nothing) with the size line
                    // of the first chunk that starts at body offset `bytes`
                    // or later reading "zz" (the closing "0" line when no
                    // chunk does); all of it, then the TLS close
  kNoData,          // answers "200 OK" with the site's "no data" page, as
                    // for an empty market, closed properly: a site that
                    // loses a market's rows for a moment
};

struct PageFault {
  int page = 1;
  FaultKind kind = FaultKind::kCut;
  int times = 1;  // the first `times` requests of the page; -1: every one
  long long bytes = 0;
  int status = 503;
  int intervalMs = 1000;
  int otherPage = 1;  // kServePage: the page whose answer comes instead
  // Faults that answer: only requests of this period (0: the current week,
  // "hp=weekly"; 1: the previous week, "hp=weekly_p"); -1: either. Faults
  // that act before a request (kRefuse, kStallHandshake) cannot tell it.
  int period = -1;
};

struct SiteScenario {
  // Misbehaviour by page; see PageFault.
  std::vector<PageFault> faults;
  // Every page past a market's last answers with that last page again, as
  // some sites do, instead of a page without rows.
  bool repeatLastPage = false;
  // Answers carry no Content-Length header.
  bool omitContentLength = false;
  // The site offers no session to resume (no tickets, no session cache).
  bool refuseResumption = false;
  // The first `shortAnswers` answers are cut to their first
  // `shortAnswerBytes` bytes and then closed properly.
  int shortAnswers = 0;
  size_t shortAnswerBytes = 0;
  // The first `hangUps` connections are closed as soon as they are
  // accepted, before any TLS.
  int hangUps = 0;
  // At least 0: every answer is sizedAnswer(answerBytes) instead of a page.
  long long answerBytes = -1;
  // At least 0: the connection is cut after this many bytes of an answer,
  // without the TLS close.
  long long dropAfterBytes = -1;
  // The first `stalls` connections stall at `stallAt` until the client goes
  // away or the site stops.
  int stalls = 0;
  StallPoint stallAt = StallPoint::kAfterRequest;
  // At least 0: after that many connections the site stops listening, so
  // that later connection attempts are refused.
  int refuseAfter = -1;
  // At least 0: the site ends once it has served that many connections.
  int maxConnections = -1;
  // Chunked answers, as some servers and proxies send them: with chunkBytes
  // above 0 or any chunkEdges, every answer that has an HTTP header (pages,
  // the 404 page, and the answers of kStatus, kMaintenance, kServePage,
  // kUnknownLayout and kEndless) goes out as chunkedAnswer() makes it:
  // "Transfer-Encoding: chunked" and no Content-Length in the header, the
  // body in chunks. Faults and options that send an answer their own way
  // (kCut, kCutWithClose, kReset, kDrip, shortAnswers, dropAfterBytes) take
  // the chunked bytes, so a cut may end inside a chunk or its size line.
  // Sized answers (answerBytes) and garbage are never chunked.
  // Chunks hold at most chunkBytes bytes (0: no limit; kEndless then uses
  // 16384).
  size_t chunkBytes = 0;
  // Body offsets where a chunk ends and the next begins, besides the
  // chunkBytes limit; a test puts one inside a name, a price or a volume by
  // finding it in sitePage(). Any order; 0 and offsets at or past the end
  // of the body are passed over.
  std::vector<size_t> chunkEdges;
  // At least 0: chunked answers carry "Content-Length: <this>" as well,
  // which a client must ignore beside "Transfer-Encoding: chunked".
  long long chunkedContentLength = -1;
  // The site moves on to the next week (nextWeek() of the content) once it
  // has answered this many requests with a page number (hm=) in all, faulty
  // answers included; each further entry (a larger total) moves it on once
  // more. Every answer from then on, the faults' too, comes from the moved
  // content, as a site that publishes a new week in the middle of a run.
  std::vector<int> weekMovesAfterAnswers;
};

// The answer of a kStatus fault: "HTTP/1.0 <status> <reason>" with an
// HTML error page of exactly `bodyBytes` bytes that carries none of the
// weekly page's markers.
std::string faultStatusAnswer(int status, long long bodyBytes, bool withContentLength);
// The reason phrase of an HTTP status the site or the test proxy answers
// with; "Error" for one it does not know.
const char* reasonPhrase(int status);
// The `bytes` bytes of a kGarbage fault, the same every time: they begin
// with 0xFE 0x00 (never UTF-8, never a status line) and go on pseudo-random.
std::string faultGarbage(long long bytes);
// The answer of a kMaintenance fault: "HTTP/1.0 200 OK" with a whole HTML
// page of exactly `bodyBytes` bytes that ends with "</html>\n" and carries
// none of the weekly page's markers (no week heading, no no-data text, no
// company link, no "cmn-item"). Pages shorter than its frame (about 300
// bytes) keep the frame's end.
std::string faultMaintenanceAnswer(long long bodyBytes, bool withContentLength);
// The first `bytes` bytes of a kEndless answer as sent without chunking:
// "HTTP/1.0 200 OK" with a header without Content-Length, then numbered
// ASCII lines ("000000000001 an answer that never ends\n", ...) without any
// of the page's markers.
std::string faultEndlessAnswer(size_t bytes);
// The chunked form of `body`: each chunk is its size in lowercase hex, CRLF,
// its bytes, CRLF; "0\r\n\r\n" ends it (an empty body is only that). A
// chunk ends at each offset of `edges` (see SiteScenario::chunkEdges) and
// after `chunkBytes` bytes (0: no limit). `badLineAt` at least 0: the size
// line of the first chunk that starts at that offset or later reads "zz"
// instead (the closing "0" line when no chunk does).
std::string chunkedBody(const std::string& body, size_t chunkBytes,
                        const std::vector<size_t>& edges, long long badLineAt = -1);
// `answer` (status line, header, body) as the site sends it chunked under
// the scenario's chunkBytes, chunkEdges and chunkedContentLength: the
// header without its Content-Length line, then "Content-Length: N" when
// chunkedContentLength asks for it and "Transfer-Encoding: chunked" as its
// last lines; the body chunkedBody(). The status line stays as it was. An
// answer without a header end comes back as it is.
std::string chunkedAnswer(const std::string& answer, const SiteScenario& scenario,
                          long long badLineAt = -1);

class TestSite {
 public:
  TestSite(SiteContent content, SiteScenario scenario);
  ~TestSite();  // stops the site
  TestSite(const TestSite&) = delete;
  TestSite& operator=(const TestSite&) = delete;

  // Listens on `bindAddress` (a numeric address: "127.0.0.1", or "::1" for
  // the IPv6 loopback) at `port` (0: a free one) with the server
  // certificate and key of the PEM files, and serves on a thread of its
  // own. False when it cannot.
  bool start(const std::string& certFile, const std::string& keyFile, uint16_t port = 0,
             const char* bindAddress = "127.0.0.1");
  void stop();
  // Listens again on the same address and port after a kRefuse fault;
  // safe to call from another thread while the site runs (a test's
  // sleeper, say). False when the site does not run or the port cannot be
  // had (still listening, say).
  bool listenAgain();

  uint16_t port() const { return port_; }
  // Connections accepted so far.
  int connections() const { return connections_.load(); }
  // Handshakes finished so far, and how many of them resumed a session.
  int handshakes() const { return handshakes_.load(); }
  int resumedHandshakes() const { return resumedHandshakes_.load(); }
  // The bytes of every request received, in order: everything up to and
  // including the blank line that ends the header.
  std::vector<std::string> requests() const;
  // The server name each finished handshake asked for ("" for none).
  std::vector<std::string> serverNames() const;
  // True once the site has ended by itself (maxConnections reached).
  bool finished() const { return finished_.load(); }
  // Requests with a page number answered so far, faulty answers included
  // (what weekMovesAfterAnswers counts).
  int pageAnswers() const { return pageAnswers_.load(); }

 private:
  void serve();
  void serveConnection(platform::SocketHandle socket, int index);
  bool waitForPeerToLeave(platform::SocketHandle socket);
  bool chunking() const;
  int weekAfter(int answers) const;
  std::string plainAnswer(const std::string& request, int week, bool unknownLayout);
  const std::string& cachedAnswer(const std::string& request, int week, bool unknownLayout);
  void armFaultsAfter(int answeredPage);
  bool takeHandshakeStall();
  std::string noDataAnswer(const std::string& request, int week);
  const PageFault* takeAnswerFault(int page, int period);
  void takeNewListener();

  SiteContent content_;
  SiteScenario scenario_;
  // The content of every week the site moves through, the first one first.
  std::vector<SiteContent> weeks_;
  void* context_ = nullptr;  // SSL_CTX
  platform::SocketHandle listener_ = platform::kInvalidSocket;
  std::string bindAddress_ = "127.0.0.1";
  // Datagram sockets that wake the site's thread: wake_ means "stop";
  // listenAgain() hands its new socket over through newListener_ and wakes
  // the thread through relisten_.
  platform::SocketHandle wake_ = platform::kInvalidSocket;
  platform::SocketHandle relisten_ = platform::kInvalidSocket;
  platform::SocketHandle newListener_ = platform::kInvalidSocket;  // under mutex_
  uint16_t port_ = 0;
  std::thread thread_;
  std::atomic<int> connections_{0};
  std::atomic<int> handshakes_{0};
  std::atomic<int> resumedHandshakes_{0};
  std::atomic<bool> finished_{false};
  std::atomic<int> pageAnswers_{0};
  mutable std::mutex mutex_;
  std::vector<std::string> requests_;
  std::vector<std::string> serverNames_;
  // By week, layout and request line; the site's thread only.
  std::map<std::string, std::string> answers_;
  // By fault, the site's thread only: requests (or connections) it took,
  // and whether the page before it has been answered.
  std::vector<int> faultUses_;
  std::vector<bool> faultArmed_;
};

#endif  // TARLOX_TESTS_SUPPORT_TEST_SITE_H_
