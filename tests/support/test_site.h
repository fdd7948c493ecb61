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
// omitContentLength).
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
};

struct PageFault {
  int page = 1;
  FaultKind kind = FaultKind::kCut;
  int times = 1;  // the first `times` requests of the page; -1: every one
  long long bytes = 0;
  int status = 503;
  int intervalMs = 1000;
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
};

// The answer of a kStatus fault: "HTTP/1.0 <status> <reason>" with an
// HTML error page of exactly `bodyBytes` bytes that carries none of the
// weekly page's markers.
std::string faultStatusAnswer(int status, long long bodyBytes, bool withContentLength);
// The `bytes` bytes of a kGarbage fault, the same every time: they begin
// with 0xFE 0x00 (never UTF-8, never a status line) and go on pseudo-random.
std::string faultGarbage(long long bytes);

class TestSite {
 public:
  TestSite(SiteContent content, SiteScenario scenario);
  ~TestSite();  // stops the site
  TestSite(const TestSite&) = delete;
  TestSite& operator=(const TestSite&) = delete;

  // Listens on 127.0.0.1 at `port` (0: a free one) with the server
  // certificate and key of the PEM files, and serves on a thread of its
  // own. False when it cannot.
  bool start(const std::string& certFile, const std::string& keyFile, uint16_t port = 0);
  void stop();
  // Listens again on the same port after a kRefuse fault; safe to call from
  // another thread while the site runs (a test's sleeper, say). False when
  // the site does not run or the port cannot be had (still listening, say).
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

 private:
  void serve();
  void serveConnection(platform::SocketHandle socket, int index);
  bool waitForPeerToLeave(platform::SocketHandle socket);
  const std::string& cachedAnswer(const std::string& request);
  void armFaultsAfter(int answeredPage);
  bool takeHandshakeStall();
  const PageFault* takeAnswerFault(int page);
  void takeNewListener();

  SiteContent content_;
  SiteScenario scenario_;
  void* context_ = nullptr;  // SSL_CTX
  platform::SocketHandle listener_ = platform::kInvalidSocket;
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
  mutable std::mutex mutex_;
  std::vector<std::string> requests_;
  std::vector<std::string> serverNames_;
  std::map<std::string, std::string> answers_;  // by request line; the site's thread only
  // By fault, the site's thread only: requests (or connections) it took,
  // and whether the page before it has been answered.
  std::vector<int> faultUses_;
  std::vector<bool> faultArmed_;
};

#endif  // TARLOX_TESTS_SUPPORT_TEST_SITE_H_
