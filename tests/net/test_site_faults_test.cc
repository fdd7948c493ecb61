// The local test site's faults, seen from a plain TLS client written here,
// so that they hold whatever the client of the program does with them.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/run_program.h"
#include "support/shared_certificates.h"
#include "support/site_content.h"
#include "support/temp_dir.h"
#include "support/test_site.h"

// Runs a local TLS site with scripted faults, downloads pages from it over real sockets, and
// compares both the bytes that arrive and the way the connection ends with what the script calls
// for. A download connects, sends one request and reads until an ending, one connection per
// request, while a watchdog thread bounds the step. Expected answers come from the support
// functions, so comparisons are byte for byte. Faults are used up by requests, so the order of
// downloads within a test is part of its meaning. The last tests drive the same faults through the
// standalone program and its options, in a child process.
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Bounds a single blocking wait on the socket. It is shorter than kStepLimit, so one silent wait
// gives up and returns to the test before the watchdog ends the whole program.
constexpr int kReceiveTimeoutMs = 2000;
// Bounds a whole step, unlike the socket limit, which starts afresh with each blocking call. A
// drip of 200 bytes at 2 ms needs about 400 ms and fits; a test with a longer drip must pass its
// own limit.
constexpr milliseconds kStepLimit{5000};

// Ends the test program with a message naming the step when a step that
// should take moments blocks for longer, so that a broken wait fails the
// test instead of hanging it.
class Deadline {
 public:
  // The watcher thread starts in the initializer list and keeps `this`, so the object must stay
  // where it is until the destructor has joined the thread. The name of the step is moved into the
  // thread and does not depend on the caller's string.
  Deadline(std::string what, milliseconds limit)
      : thread_([this, what = std::move(what), limit] {
          std::unique_lock<std::mutex> lock(mutex_);
          // wait_for tests done_ before it sleeps and after every wake, so a step that ends before
          // the watcher gets here is noticed and a spurious wake does no harm. It gives false only
          // when the limit has passed with done_ still unset.
          if (!ended_.wait_for(lock, limit, [this] { return done_; })) {
            std::fprintf(stderr, "stalled for more than %lld ms: %s\n",
                         static_cast<long long>(limit.count()), what.c_str());
            std::fflush(stderr);
            // The blocked step sits on another thread and cannot be made to return from here, so
            // ending the process is the one way out. No later test of the program runs.
            std::abort();
          }
        }) {}
  // done_ is set under the mutex, so the watcher cannot miss it between testing the flag and going
  // to sleep. The inner block releases the lock before the notification, and the join must come
  // last: destroying a thread that is still joinable calls std::terminate.
  ~Deadline() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      done_ = true;
    }
    ended_.notify_all();
    thread_.join();
  }
  Deadline(const Deadline&) = delete;
  Deadline& operator=(const Deadline&) = delete;

 private:
  std::mutex mutex_;
  std::condition_variable ended_;
  bool done_ = false;
  // Declared last because members are built in order of declaration: the mutex, the condition and
  // the flag have to exist before the thread that uses them starts.
  std::thread thread_;
};

// The deadline lives exactly as long as the call. The step's result is made first, then the
// destructor stops the watcher, then the caller gets the value. The step runs on the calling
// thread, so gtest checks and per-thread OpenSSL errors behave as they would without it.
template <typename Step>
auto within(const std::string& what, Step step, milliseconds limit = kStepLimit) {
  Deadline deadline(what, limit);
  return step();
}

// How a download ended.
enum class Ending {
  kCloseNotify,      // the TLS close came (SSL_ERROR_ZERO_RETURN)
  kEndWithoutClose,  // the connection ended without the TLS close
  kReset,            // the read failed with ECONNRESET
  kTimedOut,         // nothing more came within the receive time limit
  kRefused,          // the connection was refused
  kNoHandshake,      // connected, but TLS never came up
  kOther,
};

// Gives the words shown in failure messages. The switch has no default, so a compiler that warns
// about unhandled enumerators can point here when Ending grows.
const char* endingName(Ending ending) {
  switch (ending) {
    case Ending::kCloseNotify:
      return "close-notify";
    case Ending::kEndWithoutClose:
      return "end without close-notify";
    case Ending::kReset:
      return "reset";
    case Ending::kTimedOut:
      return "timed out";
    case Ending::kRefused:
      return "refused";
    case Ending::kNoHandshake:
      return "no handshake";
    case Ending::kOther:
      return "other error";
  }
  // Reached only by a value that is none of the enumerators.
  return "?";
}

// gtest finds this by argument-dependent lookup, so it must stay in the namespace of Ending.
// Without it a failed comparison would not show the name of the ending.
void PrintTo(Ending ending, std::ostream* out) { *out << endingName(ending); }

// The outcome of one connection, filled by successive calls of read(): bytes and the count grow
// from call to call. The ending starts as kOther, which is therefore what a failed send reports.
// SSL_read hands out data of one TLS record at a time, so the count can show how finely the site
// split its answer.
struct Download {
  Ending ending = Ending::kOther;
  std::string bytes;
  int records = 0;  // reads that returned data
};

// One TLS connection to the site, taken step by step.
class Connection {
 public:
  Connection() = default;
  // Does the cleanup for connectTcp() and connect() too: they return early on failure and leave
  // whatever they had made in the fields.
  ~Connection() { close(); }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // TCP only. False with the ending set when it cannot connect.
  bool connectTcp(uint16_t port, int timeoutMs, Ending* ending) {
    socket_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socket_ < 0) {
      *ending = Ending::kOther;
      return false;
    }
    timeval limit{};
    // Split in two because tv_usec must stay below one million: 2000 ms becomes 2 s and 0 us, 200
    // ms becomes 0 s and 200000 us. A time of 0 would mean no limit at all.
    limit.tv_sec = timeoutMs / 1000;
    limit.tv_usec = (timeoutMs % 1000) * 1000;
    // Set on the socket itself and before connecting, so the limits also cover the reads and
    // writes that OpenSSL makes during the handshake. This is what lets a client get away from a
    // site that never answers its hello.
    setsockopt(socket_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    setsockopt(socket_, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    // ECONNREFUSED means that nobody listens on the port, which is the effect the refusal tests
    // look for; other failures must not pass for it. errno is read straight after the call, before
    // anything can change it.
    if (::connect(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      *ending = errno == ECONNREFUSED ? Ending::kRefused : Ending::kOther;
      return false;
    }
    return true;
  }

  // TCP, then TLS for "localhost" with the test root.
  bool connect(uint16_t port, int timeoutMs, Ending* ending) {
    if (!connectTcp(port, timeoutMs, ending)) return false;
    context_ = SSL_CTX_new(TLS_client_method());
    // A missing context or an unreadable root is trouble in the test's own setup, so it is
    // reported as kOther and not as a failed handshake.
    if (context_ == nullptr ||
        SSL_CTX_load_verify_locations(context_, sharedTestCertificates().rootCert.c_str(),
                                      nullptr) != 1) {
      *ending = Ending::kOther;
      return false;
    }
    // With peer verification on, the handshake itself fails when the certificate does not lead to
    // the test root. The host name set below is checked as part of the same verification.
    SSL_CTX_set_verify(context_, SSL_VERIFY_PEER, nullptr);
    tls_ = SSL_new(context_);
    if (tls_ == nullptr || SSL_set_fd(tls_, socket_) != 1 ||
        SSL_set_tlsext_host_name(tls_, "localhost") != 1 || SSL_set1_host(tls_, "localhost") != 1) {
      *ending = Ending::kOther;
      return false;
    }
    // Covers every way the handshake can fail, a receive limit that ran out included, so a stalled
    // handshake ends as kNoHandshake. The error queue belongs to the thread and outlives this
    // connection; entries left in it could mislead SSL_get_error on the next one.
    if (SSL_connect(tls_) != 1) {
      ERR_clear_error();
      *ending = Ending::kNoHandshake;
      return false;
    }
    return true;
  }

  // Needs a connect() that returned true, since tls_ is used unchecked. The socket blocks and
  // partial writes are not enabled, so SSL_write either takes the whole request or fails.
  bool send(const std::string& bytes) {
    return SSL_write(tls_, bytes.data(), static_cast<int>(bytes.size())) ==
           static_cast<int>(bytes.size());
  }

  // Up to `most` bytes (0: until the end); the ending once it came.
  bool read(Download* got, size_t most = 0) {
    char chunk[16384];
    // The limit counts bytes that earlier calls put into the same Download: after read(&got, 1),
    // another read(&got, 1) returns true at once. With `most` at 0 the loop leaves only through an
    // ending.
    while (most == 0 || got->bytes.size() < most) {
      size_t room = sizeof chunk;
      // Asking for no more than is still wanted keeps got->bytes from growing past `most`. What
      // remains of the record stays inside OpenSSL for the next call.
      if (most != 0) room = std::min(room, most - got->bytes.size());
      // Cleared because a zero afterwards carries meaning: a failed read that left errno at 0 is
      // the end of the connection. A stale value from an earlier call would turn it into some
      // other ending.
      errno = 0;
      int received = SSL_read(tls_, chunk, static_cast<int>(room));
      // Saved at once, since the OpenSSL calls below may overwrite errno.
      int readErrno = errno;
      if (received > 0) {
        got->bytes.append(chunk, static_cast<size_t>(received));
        ++got->records;
        continue;
      }
      int error = SSL_get_error(tls_, received);
      // The order matters. SSL_get_error looks at the thread's error queue, so it comes first;
      // then the reason is peeked at; only then may the queue be emptied, so that the next read
      // starts clean.
      unsigned long reason = ERR_GET_REASON(ERR_peek_error());
      ERR_clear_error();
      if (error == SSL_ERROR_ZERO_RETURN) {
        got->ending = Ending::kCloseNotify;
      } else if (error == SSL_ERROR_SYSCALL && readErrno == ECONNRESET) {
        got->ending = Ending::kReset;
      } else if (error == SSL_ERROR_SYSCALL && (readErrno == EAGAIN || readErrno == EWOULDBLOCK)) {
        got->ending = Ending::kTimedOut;
      } else if ((error == SSL_ERROR_SSL && reason == SSL_R_UNEXPECTED_EOF_WHILE_READING) ||
                 (error == SSL_ERROR_SYSCALL && readErrno == 0)) {
        // OpenSSL releases differ in how they report a connection that ends without a
        // close-notify: some queue an unexpected-EOF error, others report a system call failure
        // with errno 0. Both forms are accepted, so the tests do not depend on the library
        // installed.
        got->ending = Ending::kEndWithoutClose;
      } else {
        got->ending = Ending::kOther;
      }
      // Bytes received before the ending stay in got, so a test can check what came ahead of a cut
      // or a reset.
      return false;
    }
    return true;
  }

  // Works on a connection in any state, since the OpenSSL free functions accept null, and
  // resetting the fields makes the destructor's later call harmless. The socket needs its own
  // close because SSL_set_fd does not hand it over. No TLS shutdown is sent: the site sees its
  // client simply go away.
  void close() {
    SSL_free(tls_);
    tls_ = nullptr;
    SSL_CTX_free(context_);
    context_ = nullptr;
    if (socket_ >= 0) ::close(socket_);
    socket_ = -1;
  }

 private:
  // -1 marks "no socket", because 0 is a valid descriptor.
  int socket_ = -1;
  SSL_CTX* context_ = nullptr;
  SSL* tls_ = nullptr;
};

// The request as the program writes it.
std::string pageRequest(int siteCode, int page, int previousWeek = 0) {
  char request[256];
  // The code is padded to two digits, so pageRequest(0, 13) asks for "ba=00" and "hm=13", the
  // thirteenth page of all markets. Any nonzero previousWeek selects "weekly_p". The expected
  // answers are built from this same text, so a change here moves both sides together.
  std::snprintf(request, sizeof request,
                "GET /markets/kabu/historical/?hp=%s&ba=%02d&Gcode=00&hm=%d HTTP/1.0\r\n"
                "Host: localhost\r\n\r\n",
                previousWeek != 0 ? "weekly_p" : "weekly", siteCode, page);
  return request;
}

// Makes a connection of its own for each request and closes it on return. An early return carries
// the ending set by connect(), or the initial kOther when the send failed. The result of read() is
// ignored because without a limit it can only be false; the ending tells the rest.
Download download(uint16_t port, const std::string& request, int timeoutMs = kReceiveTimeoutMs) {
  Download got;
  Connection connection;
  if (!connection.connect(port, timeoutMs, &got.ending)) return got;
  if (!connection.send(request)) return got;
  connection.read(&got);
  return got;
}

// The download of a page, with its own deadline.
Download fetchPage(const TestSite& site, int page, int siteCode = 11, int previousWeek = 0) {
  return within("the download of page " + std::to_string(page),
                [&] { return download(site.port(), pageRequest(siteCode, page, previousWeek)); });
}

// Uses the localhost certificate from the same shared set whose root Connection trusts. With any
// other certificate each download would end as kNoHandshake.
bool startSite(TestSite& site) {
  const TestCertificates& certificates = sharedTestCertificates();
  return site.start(certificates.localhostCert, certificates.localhostKey);
}

// The defaults make a fault that acts on one request. A negative `times` makes it act on every
// request for the page, and what `bytes` measures depends on the kind: fault(2, FaultKind::kCut,
// 50, 2) ends the first two answers to page 2 after 50 bytes, header included.
PageFault fault(int page, FaultKind kind, long long bytes = 0, int times = 1) {
  PageFault made;
  made.page = page;
  made.kind = kind;
  made.bytes = bytes;
  made.times = times;
  return made;
}

// Here `bytes` is the size of the body alone; the header comes on top of it.
PageFault statusFault(int page, int status, long long bytes, int times = 1) {
  PageFault made = fault(page, FaultKind::kStatus, bytes, times);
  made.status = status;
  return made;
}

PageFault dripFault(int page, int intervalMs) {
  PageFault made = fault(page, FaultKind::kDrip);
  made.intervalMs = intervalMs;
  return made;
}

// Erases from the line break before the header up to the one after it, so the neighbouring lines
// stay separated by one break. The search for the end starts at at + 2, because from `at` it would
// find the leading break again and erase nothing. The check also fails when the header is missing,
// since npos is larger than any offset.
std::string withoutContentLength(std::string answer) {
  size_t at = answer.find("\r\nContent-Length: ");
  EXPECT_LT(at, answer.find("\r\n\r\n")) << "no Content-Length in the answer";
  answer.erase(at, answer.find("\r\n", at + 2) - at);
  return answer;
}

// Includes the blank line, hence the 4, so that what follows is exactly the body. The answer must
// contain that blank line; a test that cuts an answer has to cut behind it before calling this.
std::string headerOf(const std::string& answer) {
  return answer.substr(0, answer.find("\r\n\r\n") + 4);
}

// Texts by which the parser recognizes a weekly page (UTF-8, as sent).
const char* const kPageMarkers[] = {"scode=", "cmn-item", "\xe3\x81\xae\xe5\x8b\x95\xe3\x81\x8d",
                                    "\xe8\xa9\xb2\xe5\xbd\x93"};

// The size of a whole answer, header included. It is longer than the cuts at 90 and 50 bytes used
// below, and short enough that a byte-by-byte drip ends well within kStepLimit.
constexpr long long kSmallAnswer = 200;

struct AnswerFaultCase {
  const char* name;
  PageFault fault;
  std::string bytes;  // what arrives
  Ending ending;
  int records;  // reads with data, or -1 for any number
};

// Each case gets a fresh site with one fault on page 2 and makes three downloads: page 1, page 2,
// page 2 again. The first shows that the fault leaves other pages alone, the last that it is spent
// after one request.
TEST(TestSiteFaultsTest, EachAnswerFaultActsOnceOnItsPageOnly) {
  const std::string answer = sizedAnswer(kSmallAnswer);
  // A cut past the end delivers the complete answer and yet no close-notify, so the ending is the
  // only difference from a good download. A reset at 0 bytes comes after the handshake: the client
  // is connected but gets no data.
  const AnswerFaultCase cases[] = {
      {"cut", fault(2, FaultKind::kCut, 90), answer.substr(0, 90), Ending::kEndWithoutClose, -1},
      {"cut past the end", fault(2, FaultKind::kCut, 5000), answer, Ending::kEndWithoutClose, -1},
      {"cut with close", fault(2, FaultKind::kCutWithClose, 90), answer.substr(0, 90),
       Ending::kCloseNotify, -1},
      {"reset", fault(2, FaultKind::kReset, 90), answer.substr(0, 90), Ending::kReset, -1},
      {"reset at once", fault(2, FaultKind::kReset, 0), "", Ending::kReset, -1},
      // One byte a record: every read gets one.
      {"drip", dripFault(2, 2), answer, Ending::kCloseNotify, static_cast<int>(answer.size())},
      {"status", statusFault(2, 503, 700), faultStatusAnswer(503, 700, true), Ending::kCloseNotify,
       -1},
      {"garbage", fault(2, FaultKind::kGarbage, 500), faultGarbage(500), Ending::kCloseNotify, -1},
  };
  for (const AnswerFaultCase& test : cases) {
    SCOPED_TRACE(test.name);
    SiteScenario scenario;
    scenario.answerBytes = kSmallAnswer;
    scenario.faults = {test.fault};
    TestSite site(SiteContent{}, scenario);
    ASSERT_TRUE(startSite(site));

    Download before = fetchPage(site, 1);
    EXPECT_EQ(before.ending, Ending::kCloseNotify);
    EXPECT_EQ(before.bytes, answer);

    Download faulty = fetchPage(site, 2);
    EXPECT_EQ(faulty.ending, test.ending);
    EXPECT_EQ(faulty.bytes, test.bytes);
    // Only the drip fixes how many reads return data. For the others the split into records is no
    // part of what the fault promises.
    if (test.records >= 0) {
      EXPECT_EQ(faulty.records, test.records);
    }

    Download again = fetchPage(site, 2);
    EXPECT_EQ(again.ending, Ending::kCloseNotify);
    EXPECT_EQ(again.bytes, answer);
    // The broken answer counts as a request like the two good ones.
    EXPECT_EQ(site.requests().size(), 3u);
  }
}

// Two faults on page 2 form a queue: the first takes two requests, the second takes the third, and
// the fourth gets the real page. The requests for pages 1 and 3 in between take nothing from that
// queue, and page 3 stays broken because its count is -1.
TEST(TestSiteFaultsTest, FaultsOfOnePageTakeItsRequestsInTheOrderGiven) {
  SiteScenario scenario;
  scenario.answerBytes = kSmallAnswer;
  scenario.faults = {fault(2, FaultKind::kCut, 50, 2), statusFault(2, 404, 300),
                     fault(3, FaultKind::kGarbage, 100, -1)};
  TestSite site(SiteContent{}, scenario);
  ASSERT_TRUE(startSite(site));
  const std::string answer = sizedAnswer(kSmallAnswer);
  struct Step {
    int page;
    std::string bytes;
    Ending ending;
  };
  const Step steps[] = {
      {2, answer.substr(0, 50), Ending::kEndWithoutClose},
      {1, answer, Ending::kCloseNotify},
      {2, answer.substr(0, 50), Ending::kEndWithoutClose},
      {3, faultGarbage(100), Ending::kCloseNotify},
      {2, faultStatusAnswer(404, 300, true), Ending::kCloseNotify},
      {2, answer, Ending::kCloseNotify},
      {3, faultGarbage(100), Ending::kCloseNotify},
      {3, faultGarbage(100), Ending::kCloseNotify},
  };
  int number = 0;
  for (const Step& step : steps) {
    SCOPED_TRACE("request " + std::to_string(++number) + ", page " + std::to_string(step.page));
    Download got = fetchPage(site, step.page);
    EXPECT_EQ(got.ending, step.ending);
    EXPECT_EQ(got.bytes, step.bytes);
  }
}

TEST(TestSiteFaultsTest, TheErrorPageHasExactlyItsSizeAndNoPageMarkers) {
  // The small sizes leave no room for a complete HTML frame, and the body must still have exactly
  // the length asked for. The beginning and the end of the document are checked only from 700
  // bytes on.
  for (long long size : {0LL, 7LL, 19LL, 60LL, 700LL, 50000LL}) {
    SCOPED_TRACE(size);
    std::string answer = faultStatusAnswer(503, size, true);
    std::string header = headerOf(answer);
    EXPECT_EQ(header,
              "HTTP/1.0 503 Service Unavailable\r\nContent-Type: text/html\r\n"
              "Content-Length: " +
                  std::to_string(size) + "\r\nConnection: close\r\n\r\n");
    std::string body = answer.substr(header.size());
    EXPECT_EQ(body.size(), static_cast<size_t>(size));
    for (const char* marker : kPageMarkers) EXPECT_EQ(body.find(marker), std::string::npos);
    if (size >= 700) {
      // rfind with position 0 can match only at the start, so this is a prefix test; the same form
      // is used throughout these tests. The closing text compared below is 15 bytes long.
      EXPECT_EQ(body.rfind("<!DOCTYPE html>", 0), 0u);
      EXPECT_EQ(body.substr(body.size() - 15), "</body></html>\n");
    }
    EXPECT_EQ(faultStatusAnswer(503, size, false),
              "HTTP/1.0 503 Service Unavailable\r\nContent-Type: text/html\r\n"
              "Connection: close\r\n\r\n" +
                  body);
  }
  EXPECT_EQ(headerOf(faultStatusAnswer(404, 10, true)).rfind("HTTP/1.0 404 Not Found\r\n", 0), 0u);
  // A status without a known reason phrase gets the word "Error".
  EXPECT_EQ(headerOf(faultStatusAnswer(299, 10, true)).rfind("HTTP/1.0 299 Error\r\n", 0), 0u);
}

// Checks the form of the sequences only: the lead byte gives the length and the bytes after it
// must be continuations. 0xE3 shifted right by 4 is 14, so it leads three bytes; 0xFE matches no
// row, gets length 0 and fails. Overlong forms and surrogates are not looked for, and an empty
// text passes.
bool isUtf8(const std::string& text) {
  for (size_t i = 0; i < text.size();) {
    unsigned char lead = static_cast<unsigned char>(text[i]);
    size_t length = lead < 0x80         ? 1
                    : (lead >> 5) == 6  ? 2
                    : (lead >> 4) == 14 ? 3
                    : (lead >> 3) == 30 ? 4
                                        : 0;
    // Must come before the loop: it keeps text[i + k] inside the string when a sequence is cut off
    // at the end.
    if (length == 0 || i + length > text.size()) return false;
    for (size_t k = 1; k < length; ++k) {
      // Continuation bytes have the bits 10 on top, which the mask 0xC0 leaves as 0x80.
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
    }
    i += length;
  }
  return true;
}

TEST(TestSiteFaultsTest, TheGarbageIsTheSameBinaryEveryTime) {
  std::string garbage = faultGarbage(4000);
  ASSERT_EQ(garbage.size(), 4000u);
  EXPECT_EQ(garbage, faultGarbage(4000));
  // Shorter garbage is the beginning of longer garbage, so its content does not depend on the size
  // asked for.
  EXPECT_EQ(faultGarbage(10), garbage.substr(0, 10));
  // The explicit length is needed because the literal contains a zero byte, at which a plain
  // conversion to std::string would stop.
  EXPECT_EQ(garbage.substr(0, 2), std::string("\xFE\0", 2));
  EXPECT_FALSE(isUtf8(garbage.substr(0, 1)));
  EXPECT_FALSE(isUtf8(garbage.substr(2)));  // not only its first byte
  // Starts behind the two fixed bytes, the second of which is itself a zero, so that one cannot
  // satisfy the check.
  EXPECT_GT(std::count(garbage.begin() + 2, garbage.end(), '\0'), 0);
  EXPECT_EQ(garbage.find("HTTP/"), std::string::npos);
  // Spread over every byte value, not a pattern of a few.
  std::vector<bool> seen(256, false);
  // The cast matters where char is signed: a byte such as 0xFE would otherwise become a negative
  // index.
  for (char byte : garbage) seen[static_cast<unsigned char>(byte)] = true;
  EXPECT_EQ(std::count(seen.begin(), seen.end(), true), 256);
  EXPECT_EQ(faultGarbage(0), "");
}

struct StallCase {
  int page;
  int times;
};

// The stall strikes before any request can be read, so its place is given by the pages answered so
// far: a stall for page 3 holds the connection that follows the answer to page 2. Once the given
// number of connections has been held, the same page comes through.
TEST(TestSiteFaultsTest, AHandshakeStallHoldsTheConnectionsAfterThePageBefore) {
  for (StallCase test : {StallCase{1, 2}, StallCase{3, 1}}) {
    SCOPED_TRACE("page " + std::to_string(test.page) + ", " + std::to_string(test.times) +
                 " times");
    SiteScenario scenario;
    scenario.answerBytes = kSmallAnswer;
    scenario.faults = {fault(test.page, FaultKind::kStallHandshake, 0, test.times)};
    TestSite site(SiteContent{}, scenario);
    ASSERT_TRUE(startSite(site));
    const std::string answer = sizedAnswer(kSmallAnswer);
    for (int page = 1; page < test.page; ++page) EXPECT_EQ(fetchPage(site, page).bytes, answer);
    for (int stalled = 0; stalled < test.times; ++stalled) {
      // The client waits only 200 ms, since a stalled handshake gives it nothing to wait for and
      // the full limit would merely slow the test down.
      Download got = within("a stalled handshake",
                            [&] { return download(site.port(), pageRequest(11, test.page), 200); });
      EXPECT_EQ(got.ending, Ending::kNoHandshake);
    }
    Download got = fetchPage(site, test.page);
    EXPECT_EQ(got.ending, Ending::kCloseNotify);
    EXPECT_EQ(got.bytes, answer);
    // For page 3 stalled once that is 3 + 1 = 4 connections but 3 requests; for page 1 stalled
    // twice, 1 + 2 = 3 connections and one request. Held connections are counted, though no
    // request came over them.
    EXPECT_EQ(site.connections(), test.page + test.times);
    EXPECT_EQ(site.requests().size(), static_cast<size_t>(test.page));
  }
}

// Covers a site that refuses from the start (page 1) and one that begins to refuse once page 2 has
// been answered (page 3). The refusal is a state of the listener and not of one attempt, so it
// lasts until listenAgain().
TEST(TestSiteFaultsTest, ARefusalLastsUntilTheSiteListensAgainAndComesOnce) {
  for (int refusedPage : {1, 3}) {
    SCOPED_TRACE("page " + std::to_string(refusedPage));
    SiteScenario scenario;
    scenario.answerBytes = kSmallAnswer;
    scenario.faults = {fault(refusedPage, FaultKind::kRefuse)};
    TestSite site(SiteContent{}, scenario);
    ASSERT_TRUE(startSite(site));
    const std::string answer = sizedAnswer(kSmallAnswer);
    for (int page = 1; page < refusedPage; ++page) EXPECT_EQ(fetchPage(site, page).bytes, answer);
    // At once after the answer: the client's next connection must find
    // the site refusing, however quickly it comes.
    EXPECT_EQ(fetchPage(site, refusedPage).ending, Ending::kRefused);
    // A second attempt is refused as well: trying does not use the refusal up.
    EXPECT_EQ(fetchPage(site, refusedPage).ending, Ending::kRefused);
    // Taken while the site refuses, as the base for the count after it listens again.
    int accepted = site.connections();

    // From another thread, as a sleeper of the client's would, while the
    // site's thread waits.
    bool listening = false;
    within("listenAgain", [&] {
      std::thread other([&] { listening = site.listenAgain(); });
      // The join also makes the write to `listening` visible to this thread before it is read.
      other.join();
      return 0;
    });
    ASSERT_TRUE(listening);
    for (int page = 1; page <= refusedPage; ++page) {
      Download got = fetchPage(site, page);
      EXPECT_EQ(got.ending, Ending::kCloseNotify) << "page " << page;
      EXPECT_EQ(got.bytes, answer) << "page " << page;
    }
    // One connection for each page fetched since, the formerly refused page among them, so the
    // refusal does not come a second time.
    EXPECT_EQ(site.connections(), accepted + refusedPage);
    // It listens already: the port is taken.
    EXPECT_FALSE(site.listenAgain());
    // The failed call must leave the working listener as it was.
    EXPECT_EQ(fetchPage(site, refusedPage).bytes, answer);
  }
}

struct RepeatCase {
  int stocks;
  int siteCode;
  int previousWeek;
  int page;
  int answeredPage;  // the page whose answer comes
};

// The cases fit fifty stocks to a page: 120 stocks end on page 3, 100 on a full page 2, and 600 on
// page 12. A request past the end must get the last page's answer byte for byte, while a market
// without any stocks has no last page to repeat and answers as usual.
TEST(TestSiteFaultsTest, RepeatLastPageAnswersPagesPastTheLastWithTheLast) {
  const RepeatCase cases[] = {
      {120, 11, 0, 4, 3}, {120, 11, 0, 9, 3}, {120, 12, 1, 4, 3},
      {100, 11, 0, 3, 2},                                           // the last page is full
      {120, 11, 0, 3, 3}, {120, 11, 0, 1, 1}, {120, 0, 0, 13, 12},  // all markets: 600 stocks
      {120, 13, 0, 2, 2},  // an empty market keeps its "no data" page
      {120, 99, 0, 5, 5},  // so does a code without stocks
      {0, 11, 0, 2, 2},
  };
  for (const RepeatCase& test : cases) {
    SCOPED_TRACE("stocks " + std::to_string(test.stocks) + ", code " +
                 std::to_string(test.siteCode) + ", period " + std::to_string(test.previousWeek) +
                 ", page " + std::to_string(test.page));
    SiteContent content;
    content.stocksPerMarket = test.stocks;
    content.paddingBytes = 100;
    content.emptyMarkets = {13};
    SiteScenario scenario;
    scenario.repeatLastPage = true;
    TestSite site(content, scenario);
    ASSERT_TRUE(startSite(site));
    Download got = fetchPage(site, test.page, test.siteCode, test.previousWeek);
    EXPECT_EQ(got.ending, Ending::kCloseNotify);
    std::string expected =
        siteAnswer(content, pageRequest(test.siteCode, test.answeredPage, test.previousWeek));
    EXPECT_EQ(got.bytes, expected);
    // Keeps the comparison above from being empty: the ordinary answer to the page past the end
    // has to differ from the repeated one, or the option could do nothing and still pass.
    if (test.answeredPage != test.page) {
      // Not what the site answers without the option.
      EXPECT_NE(siteAnswer(content, pageRequest(test.siteCode, test.page, test.previousWeek)),
                expected);
    }
  }
}

// Checks that the missing header holds for ordinary, faulty, cut, repeated and not-found answers
// alike. The expected texts are the normal answers with that one line taken out, so any other
// change to the header would show as well.
TEST(TestSiteFaultsTest, WithoutContentLengthEveryAnswerLacksOnlyThatLine) {
  SiteContent content;
  content.stocksPerMarket = 60;
  content.paddingBytes = 100;
  SiteScenario scenario;
  scenario.omitContentLength = true;
  // Sixty stocks fill two pages, so page 3 lies past the end and is answered with page 2. Its cut
  // therefore yields the first 150 bytes of page 2.
  scenario.repeatLastPage = true;
  scenario.faults = {statusFault(2, 500, 400), fault(3, FaultKind::kCutWithClose, 150)};
  TestSite site(content, scenario);
  ASSERT_TRUE(startSite(site));
  const std::string page1 = withoutContentLength(siteAnswer(content, pageRequest(11, 1)));
  const std::string page2 = withoutContentLength(siteAnswer(content, pageRequest(11, 2)));
  struct Step {
    int page;
    std::string bytes;
  };
  const Step steps[] = {
      {1, page1}, {2, withoutContentLength(faultStatusAnswer(500, 400, true))},
      {2, page2}, {3, page2.substr(0, 150)},
      {3, page2},  // past the last
  };
  for (const Step& step : steps) {
    SCOPED_TRACE("page " + std::to_string(step.page));
    Download got = fetchPage(site, step.page);
    EXPECT_EQ(got.ending, Ending::kCloseNotify);
    EXPECT_EQ(got.bytes, step.bytes);
    // Safe to ask of the cut answer too: without Content-Length the header takes 78 bytes, so the
    // blank line lies within the first 150.
    EXPECT_EQ(headerOf(got.bytes).find("Content-Length"), std::string::npos);
  }
  // Nor the answer to a request of no page.
  Download notFound = within("a request of no page", [&] {
    return download(site.port(), "GET /nothing HTTP/1.0\r\nHost: localhost\r\n\r\n");
  });
  EXPECT_EQ(notFound.bytes.rfind("HTTP/1.0 404 Not Found\r\n", 0), 0u);
  EXPECT_EQ(headerOf(notFound.bytes).find("Content-Length"), std::string::npos);
}

TEST(TestSiteFaultsTest, ADripSpacesItsBytesByTheInterval) {
  SiteScenario scenario;
  scenario.answerBytes = 60;
  scenario.faults = {dripFault(1, 3)};
  TestSite site(SiteContent{}, scenario);
  ASSERT_TRUE(startSite(site));
  Clock::time_point begin = Clock::now();
  Download got = fetchPage(site, 1);
  // The time includes connecting and the handshake, so it can only support a lower bound. Sixty
  // bytes have 59 gaps of 3 ms, which makes at least 177 ms.
  milliseconds took = std::chrono::duration_cast<milliseconds>(Clock::now() - begin);
  EXPECT_EQ(got.bytes, sizedAnswer(60));
  EXPECT_EQ(got.ending, Ending::kCloseNotify);
  EXPECT_GE(took.count(), 59 * 3);  // a pause between every two bytes
}

// A connection the site holds on purpose must neither keep stop() waiting
// nor keep the site from the next client once its own client has gone.
TEST(TestSiteFaultsTest, AHeldConnectionLetsGoWhenTheClientLeavesOrTheSiteStops) {
  // Tries both ways of holding a connection against both ways out. The site must notice a client
  // that leaves and a stop() even while it is waiting on purpose.
  const FaultKind held[] = {FaultKind::kDrip, FaultKind::kStallHandshake};
  for (FaultKind kind : held) {
    for (bool siteStops : {false, true}) {
      SCOPED_TRACE(std::string(kind == FaultKind::kDrip ? "drip" : "stalled handshake") +
                   (siteStops ? ", the site stops" : ", the client leaves"));
      SiteScenario scenario;
      scenario.answerBytes = kSmallAnswer;
      // With a minute between bytes, the second byte cannot arrive within the test, so the site is
      // certain to be in its pause when the client leaves or the site stops.
      PageFault slow = kind == FaultKind::kDrip ? dripFault(1, 60000) : fault(1, kind);
      scenario.faults = {slow};
      TestSite site(SiteContent{}, scenario);
      ASSERT_TRUE(startSite(site));
      Connection connection;
      Download first;
      if (kind == FaultKind::kDrip) {
        ASSERT_TRUE(within("the connection for a drip",
                           [&] { return connection.connect(site.port(), 2000, &first.ending); }));
        ASSERT_TRUE(connection.send(pageRequest(11, 1)));
        // Waiting for the first byte makes sure that the drip has begun. Without it the test might
        // act while the site was still reading the request.
        within("the first byte of a drip", [&] { return connection.read(&first, 1); });
        EXPECT_EQ(first.bytes, sizedAnswer(kSmallAnswer).substr(0, 1));
      } else {
        // Only TCP here, because a TLS handshake would block on the very stall that is being
        // tested.
        ASSERT_TRUE(connection.connectTcp(site.port(), 2000, &first.ending));
      }
      Clock::time_point begin = Clock::now();
      if (siteStops) {
        within("stop() with a held connection", [&] {
          site.stop();
          return 0;
        });
        if (kind == FaultKind::kDrip) {
          within("the rest of a stopped drip", [&] { return connection.read(&first); });
          // Stopping must not flush the remaining bytes: the answer stays at its one byte, and the
          // connection ends without a close-notify.
          EXPECT_EQ(first.bytes, sizedAnswer(kSmallAnswer).substr(0, 1));
          EXPECT_EQ(first.ending, Ending::kEndWithoutClose);
        }
      } else {
        connection.close();
        // The fault was set for one use, and the connection just closed has spent it, so page 1
        // now comes whole.
        Download next = fetchPage(site, 1);
        EXPECT_EQ(next.ending, Ending::kCloseNotify);
        EXPECT_EQ(next.bytes, sizedAnswer(kSmallAnswer));
      }
      // Far below the drip's 60000 ms, so a site that sat out its pause would fail here. In the
      // case of the leaving client the time covers the next download as well.
      EXPECT_LT(Clock::now() - begin, milliseconds(2000));
    }
  }
}

// --- Answers that are not the page, chunked answers, a week that moves ---

// A chunked body taken apart as strictly as its form asks.
struct Dechunked {
  // Stays true for a body that is merely cut short. That is how the tests tell a broken connection
  // from a broken chunk line.
  bool wellFormed = true;  // no size line or chunk end out of form so far
  bool whole = false;      // the closing chunk came, and nothing after it
  std::string body;        // the bytes of the whole chunks that came
  // The sizes of the complete chunks in order, without the closing 0, so they add up to the length
  // of body.
  std::vector<size_t> sizes;
};

// Walks the text one chunk at a time, with `at` on the start of a size line. In "4\r\nhell\r\n"
// the line ends at 1, the data begins at 3, and the next size line is at 3 + 4 + 2 = 9. Running
// out of text returns what came so far, still well formed but not whole.
Dechunked dechunk(const std::string& chunked) {
  Dechunked got;
  for (size_t at = 0;;) {
    size_t lineEnd = chunked.find("\r\n", at);
    if (lineEnd == std::string::npos) return got;
    std::string line = chunked.substr(at, lineEnd - at);
    // Stricter than HTTP asks: lower-case hex only, no extensions, at most 8 digits. The check is
    // needed before strtoul, which would accept signs, spaces and "0x", and the length keeps the
    // value in range.
    if (line.empty() || line.size() > 8 ||
        line.find_first_not_of("0123456789abcdef") != std::string::npos) {
      got.wellFormed = false;
      return got;
    }
    size_t size = std::strtoul(line.c_str(), nullptr, 16);
    at = lineEnd + 2;
    if (size == 0) {
      std::string rest = chunked.substr(at);
      got.whole = rest == "\r\n";
      // An answer cut inside the final line break is incomplete but not malformed: "" and "\r" are
      // both beginnings of "\r\n". Any other text after the closing chunk is an error.
      got.wellFormed = got.whole || std::string("\r\n").rfind(rest, 0) == 0;
      return got;
    }
    // The 2 is the line break after the data. A chunk that did not arrive whole is dropped
    // entirely, so body may be shorter than the data received.
    if (chunked.size() < at + size + 2) return got;
    if (chunked.compare(at + size, 2, "\r\n") != 0) {
      got.wellFormed = false;
      return got;
    }
    got.body.append(chunked, at, size);
    got.sizes.push_back(size);
    at += size + 2;
  }
}

std::string bodyOf(const std::string& answer) { return answer.substr(headerOf(answer).size()); }

// The week heading as the page shows it (UTF-8).
std::string headingText(const SiteContent& content, int previousWeek) {
  WeekHeading heading = siteWeekHeading(content, previousWeek);
  // Months and days carry no leading zeros, as in 6/16～6/20. The dates come from siteWeekHeading,
  // so the tests with fixed headings are what checks the calendar itself.
  return std::string(previousWeek != 0 ? "前週の動き（" : "週初からの動き（") +
         std::to_string(heading.fromMonth) + "/" + std::to_string(heading.fromDay) + "～" +
         std::to_string(heading.toMonth) + "/" + std::to_string(heading.toDay) + "）";
}

// Turns a list of stocks into one line each, so that whole lists can be compared as strings and a
// failure shows the rows that differ.
std::string rowsText(const std::vector<FakeStock>& stocks) {
  std::string text;
  for (const FakeStock& stock : stocks) {
    text += stock.code + "|" + stock.name;
    for (const std::string& cell : stock.cells) text += "|" + cell;
    text += "\n";
  }
  return text;
}

// Moves on by one byte after each match, so overlapping matches count too: "aa" is found twice in
// "aaa".
size_t countOf(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// Like the error page, the maintenance page must hit its size exactly, but its text is Japanese.
// The UTF-8 check therefore matters at every size: filling up or shortening must not split a
// character.
TEST(TestSiteFaultsTest, TheMaintenancePageHasExactlyItsSizeAndNoPageMarkers) {
  for (long long size : {0LL, 6LL, 300LL, 20000LL, 60000LL, 150001LL}) {
    SCOPED_TRACE(size);
    std::string answer = faultMaintenanceAnswer(size, true);
    std::string header = headerOf(answer);
    EXPECT_EQ(header,
              "HTTP/1.0 200 OK\r\nContent-Type: text/html; charset=UTF-8\r\n"
              "Content-Length: " +
                  std::to_string(size) + "\r\nConnection: close\r\n\r\n");
    std::string body = answer.substr(header.size());
    EXPECT_EQ(body.size(), static_cast<size_t>(size));
    for (const char* marker : kPageMarkers) EXPECT_EQ(body.find(marker), std::string::npos);
    EXPECT_EQ(body.find("href"), std::string::npos);
    EXPECT_TRUE(isUtf8(body));
    // The closing tag and its line break take 8 bytes, so the smallest sizes cannot hold them.
    if (size >= 8) {
      EXPECT_EQ(body.substr(body.size() - 8), "</html>\n");
    }
    if (size >= 20000) {
      EXPECT_EQ(body.rfind("<!DOCTYPE html>", 0), 0u);
      EXPECT_NE(body.find("メンテナンス"), std::string::npos);
    }
    EXPECT_EQ(faultMaintenanceAnswer(size, false),
              "HTTP/1.0 200 OK\r\nContent-Type: text/html; charset=UTF-8\r\n"
              "Connection: close\r\n\r\n" +
                  body);
  }
}

struct InsteadCase {
  const char* name;
  PageFault fault;
  bool omitContentLength;
  std::string bytes;  // the answer to page 2 while the fault lasts
};

// Each case has one fault on page 2 that replaces the page with another complete answer. These
// arrive with a proper close, so only the content shows that something is wrong; bytes and ending
// are checked for as long as the fault lasts, then the real page.
TEST(TestSiteFaultsTest, AnswersThatAreNotThePageComeForTheirTimes) {
  SiteContent content;
  content.paddingBytes = 2000;
  PageFault servePage1 = fault(2, FaultKind::kServePage);
  servePage1.otherPage = 1;
  PageFault servePage3 = fault(2, FaultKind::kServePage, 0, -1);
  servePage3.otherPage = 3;
  const std::string request1 = pageRequest(11, 1);
  const std::string request2 = pageRequest(11, 2);
  const InsteadCase cases[] = {
      {"maintenance", fault(2, FaultKind::kMaintenance, 30000), false,
       faultMaintenanceAnswer(30000, true)},
      {"maintenance every time", fault(2, FaultKind::kMaintenance, 40000, -1), false,
       faultMaintenanceAnswer(40000, true)},
      {"maintenance without Content-Length", fault(2, FaultKind::kMaintenance, 30000), true,
       faultMaintenanceAnswer(30000, false)},
      {"the page before", servePage1, false, siteAnswer(content, request1)},
      {"the page after, every time", servePage3, false, siteAnswer(content, pageRequest(11, 3))},
      {"the page after without Content-Length", servePage3, true,
       withoutContentLength(siteAnswer(content, pageRequest(11, 3)))},
      {"unknown layout", fault(2, FaultKind::kUnknownLayout), false,
       siteUnknownLayoutAnswer(content, request2)},
      {"unknown layout every time", fault(2, FaultKind::kUnknownLayout, 0, -1), true,
       withoutContentLength(siteUnknownLayoutAnswer(content, request2))},
  };
  for (const InsteadCase& test : cases) {
    SCOPED_TRACE(test.name);
    SiteScenario scenario;
    scenario.omitContentLength = test.omitContentLength;
    scenario.faults = {test.fault};
    TestSite site(content, scenario);
    ASSERT_TRUE(startSite(site));
    // Brings an expected answer into the form this site sends. The bytes in the table are already
    // in that form and must not go through it again.
    auto plain = [&](const std::string& answer) {
      return test.omitContentLength ? withoutContentLength(answer) : answer;
    };
    EXPECT_EQ(fetchPage(site, 1).bytes, plain(siteAnswer(content, request1)));
    // A fault without an end cannot be waited out, so three requests in a row stand for "every
    // time".
    int faulty = test.fault.times < 0 ? 3 : test.fault.times;
    for (int time = 0; time < faulty; ++time) {
      Download got = fetchPage(site, 2);
      EXPECT_EQ(got.ending, Ending::kCloseNotify);
      EXPECT_EQ(got.bytes, test.bytes);
    }
    if (test.fault.times >= 0) {
      EXPECT_EQ(fetchPage(site, 2).bytes, plain(siteAnswer(content, request2)));
    }
    // Makes sure that the replacement differs from the real page 2; otherwise the checks in the
    // loop would prove nothing.
    EXPECT_NE(test.bytes, plain(siteAnswer(content, request2)));
  }
}

struct LayoutCase {
  int siteCode;
  int previousWeek;
  int page;
};

// The altered page must carry the same data as the known one but none of the marks by which rows
// are found. Heading, links, names and values are looked up in the new markup, with the list from
// sitePageStocks as the reference for what should be there.
TEST(TestSiteFaultsTest, TheUnknownLayoutKeepsTheHeadingAndTheRowsButNoRowMarkers) {
  SiteContent content;
  content.paddingBytes = 5000;
  for (LayoutCase test : {LayoutCase{11, 0, 1}, LayoutCase{31, 1, 3}, LayoutCase{0, 0, 7}}) {
    SCOPED_TRACE("code " + std::to_string(test.siteCode) + ", period " +
                 std::to_string(test.previousWeek) + ", page " + std::to_string(test.page));
    std::string known = sitePage(content, test.siteCode, test.previousWeek, test.page);
    std::string page = siteUnknownLayoutPage(content, test.siteCode, test.previousWeek, test.page);
    std::vector<FakeStock> stocks =
        sitePageStocks(content, test.siteCode, test.previousWeek, test.page);
    ASSERT_FALSE(stocks.empty());
    EXPECT_EQ(countOf(page, headingText(content, test.previousWeek)), 1u);
    EXPECT_EQ(page.find("scode="), std::string::npos);
    EXPECT_EQ(page.find("<td class=\"cmn-item"), std::string::npos);
    EXPECT_EQ(page.find("該当データがありません"), std::string::npos);
    // One link for each stock: together with the loop below this rules out missing as well as
    // extra rows.
    EXPECT_EQ(countOf(page, "<a href=\"/stocks/detail/?code="), stocks.size());
    for (const FakeStock& stock : stocks) {
      size_t link = page.find("<a href=\"/stocks/detail/?code=" + stock.code + "\">" + stock.name);
      ASSERT_NE(link, std::string::npos) << stock.code;
      // The search starts at the stock's own link, so a value in an earlier row cannot satisfy it.
      EXPECT_NE(page.find("<td class=\"num\">" + stock.cells[8] + "</td>", link),
                std::string::npos);
    }
    EXPECT_EQ(page.substr(page.size() - 8), "</html>\n");
    // The same head and padding as the known layout: a page's worth, not a
    // short answer.
    size_t heading = page.find(headingText(content, test.previousWeek));
    EXPECT_EQ(page.substr(0, heading), known.substr(0, heading));
    EXPECT_GT(heading, content.paddingBytes);
    // The whole answer around it, as the site's.
    std::string request = pageRequest(test.siteCode, test.page, test.previousWeek);
    std::string answer = siteUnknownLayoutAnswer(content, request);
    EXPECT_EQ(bodyOf(answer), page);
    EXPECT_EQ(withoutContentLength(answer),
              "HTTP/1.0 200 OK\r\nContent-Type: text/html; charset=UTF-8\r\n"
              "Connection: close\r\n\r\n" +
                  page);
  }
  // Nothing to lay out: a page past the last and the no-data page.
  content.emptyMarkets = {13};
  // 120 stocks make three pages, so page 4 has no rows. Where there are no rows, both layouts give
  // the same page.
  EXPECT_EQ(siteUnknownLayoutPage(content, 11, 0, 4), sitePage(content, 11, 0, 4));
  EXPECT_EQ(siteUnknownLayoutPage(content, 13, 0, 1), sitePage(content, 13, 0, 1));
}

struct NextWeekCase {
  int year, month, day;  // a Friday
  int nextYear, nextMonth, nextDay;
  const char* heading;  // the next week's current-week heading
};

TEST(TestSiteFaultsTest, TheNextWeekHasTheFridayAfterAndOtherStocks) {
  // The steps cover an ordinary week, the end of a month, the end of a year and the leap day: from
  // 23 February 2024 seven days lead to 1 March, since that February has 29. The heading runs from
  // the Monday, four days before the new Friday.
  const NextWeekCase cases[] = {
      {2025, 6, 13, 2025, 6, 20, "週初からの動き（6/16～6/20）"},
      {2025, 6, 27, 2025, 7, 4, "週初からの動き（6/30～7/4）"},
      {2025, 12, 26, 2026, 1, 2, "週初からの動き（12/29～1/2）"},
      {2024, 2, 23, 2024, 3, 1, "週初からの動き（2/26～3/1）"},
  };
  for (const NextWeekCase& test : cases) {
    SCOPED_TRACE(std::to_string(test.year) + "-" + std::to_string(test.month) + "-" +
                 std::to_string(test.day));
    SiteContent content;
    content.weekYear = test.year;
    content.weekMonth = test.month;
    content.weekDay = test.day;
    content.stocksPerMarket = 30;
    // Market 12 is empty and market 13 has a fixed list. Neither may change when the week moves,
    // unlike the made-up markets compared below.
    content.emptyMarkets = {12};
    content.servedStocks[13] = madeUpStocks(3, 77);
    SiteContent next = nextWeek(content);
    EXPECT_EQ(next.weekYear, test.nextYear);
    EXPECT_EQ(next.weekMonth, test.nextMonth);
    EXPECT_EQ(next.weekDay, test.nextDay);
    EXPECT_EQ(headingText(next, 0), test.heading);
    // Its previous week is the week that was current.
    WeekHeading was = siteWeekHeading(content, 0);
    WeekHeading before = siteWeekHeading(next, 1);
    EXPECT_EQ(std::vector<int>({before.fromMonth, before.fromDay, before.toMonth, before.toDay}),
              std::vector<int>({was.fromMonth, was.fromDay, was.toMonth, was.toDay}));
    // A second move must give a third set of rows. Comparing all three pairs catches a move that
    // merely switches between two sets.
    SiteContent later = nextWeek(next);
    for (int previousWeek : {0, 1}) {
      for (int market : {11, 31, 0}) {
        std::string rows = rowsText(siteMarketStocks(content, market, previousWeek));
        EXPECT_EQ(siteMarketStocks(next, market, previousWeek).size(),
                  siteMarketStocks(content, market, previousWeek).size());
        EXPECT_NE(rowsText(siteMarketStocks(next, market, previousWeek)), rows);
        EXPECT_NE(rowsText(siteMarketStocks(later, market, previousWeek)), rows);
        EXPECT_NE(rowsText(siteMarketStocks(later, market, previousWeek)),
                  rowsText(siteMarketStocks(next, market, previousWeek)));
      }
      // What is given, and what is empty, stays so.
      EXPECT_EQ(rowsText(siteMarketStocks(next, 13, previousWeek)),
                rowsText(content.servedStocks[13]));
      EXPECT_TRUE(siteMarketStocks(next, 12, previousWeek).empty());
    }
  }
  // The content before any move is the site's as it was.
  EXPECT_EQ(rowsText(siteMarketStocks(SiteContent{}, 11, 0)), rowsText(madeUpStocks(120, 11)));
  // The previous week's rows are made with 1011 where the current week's use 11, so the two weeks
  // of one market are made separately.
  EXPECT_EQ(rowsText(siteMarketStocks(SiteContent{}, 11, 1)), rowsText(madeUpStocks(120, 1011)));
}

// The numbers count all page answers since the start, not those since the last move: with {3, 5},
// answers 1 to 3 show the first week, 4 and 5 the second, and the sixth onwards the third. Answers
// spoiled by a fault count like good ones.
TEST(TestSiteFaultsTest, TheWeekMovesAfterTheGivenNumbersOfPageAnswers) {
  SiteContent content;
  content.paddingBytes = 500;
  SiteScenario scenario;
  scenario.weekMovesAfterAnswers = {3, 5};
  scenario.faults = {fault(2, FaultKind::kCut, 100), fault(3, FaultKind::kCutWithClose, 5000)};
  TestSite site(content, scenario);
  ASSERT_TRUE(startSite(site));
  const SiteContent weeks[] = {content, nextWeek(content), nextWeek(nextWeek(content))};
  // The weeks must differ in their headings, or an answer from the wrong week could pass
  // unnoticed.
  EXPECT_NE(headingText(weeks[0], 0), headingText(weeks[1], 0));
  EXPECT_NE(headingText(weeks[1], 0), headingText(weeks[2], 0));
  struct Step {
    int page;
    int previousWeek;
    int week;       // of the answer
    long long cut;  // the bytes that come of it, -1: all
  };
  const Step steps[] = {
      {1, 0, 0, -1},   {2, 0, 0, 100},  // a faulty answer counts
      {2, 0, 0, -1},                    // the third answer
      {1, 1, 1, -1},   {2, 1, 1, -1},   // from the fourth on
      {3, 0, 2, 5000},                  // faults break the moved week's answer
      {3, 0, 2, -1},   {1, 0, 2, -1},
  };
  int number = 0;
  for (const Step& step : steps) {
    SCOPED_TRACE("answer " + std::to_string(++number) + ", page " + std::to_string(step.page));
    // Slipped in between the first and second page answers. If it were counted, the week would
    // move one answer early and the fourth-answer boundary would fail.
    if (number == 2) {
      // A request of no page is no page answer.
      within("a request of no page", [&] {
        return download(site.port(), "GET /nothing HTTP/1.0\r\nHost: localhost\r\n\r\n");
      });
    }
    Download got = fetchPage(site, step.page, 11, step.previousWeek);
    std::string expected =
        siteAnswer(weeks[step.week], pageRequest(11, step.page, step.previousWeek));
    // Shortens the expected answer to the cut. The full answer must be longer than the cut, since
    // resize would otherwise fill up with zero bytes and the comparison would fail.
    if (step.cut >= 0) expected.resize(static_cast<size_t>(step.cut));
    EXPECT_EQ(got.bytes, expected);
    // A cut answer may end before its heading, so the heading is looked for only in whole ones.
    if (step.cut < 0) {
      EXPECT_EQ(countOf(got.bytes, headingText(weeks[step.week], step.previousWeek)), 1u);
    }
    EXPECT_EQ(site.pageAnswers(), number);
  }
}

TEST(TestSiteFaultsTest, AnEndlessAnswerGoesOnUntilTheClientLeavesOrTheSiteStops) {
  // 8 MiB, far more than any page here, so a site that ended its answer at an ordinary size would
  // be caught.
  constexpr size_t kRead = size_t{8} << 20;
  for (bool chunked : {false, true}) {
    for (bool siteStops : {false, true}) {
      SCOPED_TRACE(std::string(chunked ? "chunked" : "plain") +
                   (siteStops ? ", the site stops" : ", the client leaves"));
      SiteContent content;
      content.paddingBytes = 500;
      SiteScenario scenario;
      if (chunked) scenario.chunkBytes = 1000;
      scenario.faults = {fault(1, FaultKind::kEndless)};
      TestSite site(content, scenario);
      ASSERT_TRUE(startSite(site));
      Connection connection;
      Download got;
      ASSERT_TRUE(within("the connection for an endless answer",
                         [&] { return connection.connect(site.port(), 2000, &got.ending); }));
      ASSERT_TRUE(connection.send(pageRequest(11, 1)));
      ASSERT_TRUE(
          within("megabytes of an endless answer", [&] { return connection.read(&got, kRead); }));
      std::string header = headerOf(got.bytes);
      EXPECT_EQ(header.rfind("HTTP/1.0 200 OK\r\n", 0), 0u);
      EXPECT_EQ(header.find("Content-Length"), std::string::npos);
      // The plain form of the same endless text serves as the reference for both variants. The
      // chunked body is shorter than kRead because size lines took part of the bytes, so it is
      // compared as a prefix.
      const std::string lines = bodyOf(faultEndlessAnswer(kRead));
      for (const char* marker : kPageMarkers) EXPECT_EQ(lines.find(marker), std::string::npos);
      if (chunked) {
        EXPECT_NE(header.find("\r\nTransfer-Encoding: chunked\r\n"), std::string::npos);
        Dechunked body = dechunk(bodyOf(got.bytes));
        EXPECT_TRUE(body.wellFormed);
        EXPECT_FALSE(body.whole);
        // Guards the prefix comparison below, which an empty body would pass.
        EXPECT_GT(body.body.size(), kRead / 2);
        EXPECT_EQ(body.body, lines.substr(0, body.body.size()));
        // The limit of 1000 is the only thing that ends a chunk here, so each complete chunk has
        // exactly that size. The cut-off last one is not in the list.
        EXPECT_EQ(std::count(body.sizes.begin(), body.sizes.end(), 1000u),
                  static_cast<long>(body.sizes.size()));
      } else {
        EXPECT_EQ(got.bytes, faultEndlessAnswer(kRead));
      }
      if (siteStops) {
        // The client reads no more: the site must not wait for it.
        within("stop() during an endless answer", [&] {
          site.stop();
          return 0;
        });
        // Takes what was still on its way when the site stopped. The earlier bytes are in the same
        // Download, so the result is the whole answer from its start.
        within("the rest of a stopped endless answer", [&] { return connection.read(&got); });
        EXPECT_EQ(got.ending, Ending::kEndWithoutClose);
        if (!chunked) {
          // How much arrives depends on buffers and timing, so the expected text is made to the
          // length received.
          EXPECT_EQ(got.bytes, faultEndlessAnswer(got.bytes.size()));
        }
      } else {
        connection.close();
        Download next = fetchPage(site, 1);
        EXPECT_EQ(next.ending, Ending::kCloseNotify);
        EXPECT_EQ(next.bytes, chunked
                                  ? chunkedAnswer(siteAnswer(content, pageRequest(11, 1)), scenario)
                                  : siteAnswer(content, pageRequest(11, 1)));
        EXPECT_EQ(site.requests().size(), 2u);
      }
    }
  }
  EXPECT_EQ(faultEndlessAnswer(0), "");
  // A shorter request gives a beginning of the longer one; the comparisons at arbitrary lengths
  // above rely on this.
  EXPECT_EQ(faultEndlessAnswer(200).substr(0, 199), faultEndlessAnswer(199));
}

struct ChunkedBodyCase {
  std::string body;
  size_t chunkBytes;
  // Body offsets at which a chunk must end, in any order.
  std::vector<size_t> edges;
  // The first chunk that begins at or after this body offset gets "zz" for its size; -1 leaves all
  // sizes good.
  long long badLineAt;
  std::string chunked;
};

TEST(TestSiteFaultsTest, ChunksEndAtTheEdgesAndAtTheLimit) {
  const std::string hello = "hello world";
  const std::string letters = "abcdefghijklmnopqrstuvwxyz";
  // An edge restarts the count towards the limit: with limit 4 and edge 6, "hello world" splits
  // into "hell", "o ", "worl" and "d". Edges may be unsorted or repeated, and those at 0, at the
  // end or beyond it add nothing, so {7, 2, 0, 11, 40, 2} gives chunks of 2, 5 and 4. For a bad
  // line at 5 the chunks begin at 0, 4 and 8, and the one at 8 is hit; at 11 it is the closing
  // chunk.
  const ChunkedBodyCase cases[] = {
      {hello, 0, {}, -1, "b\r\nhello world\r\n0\r\n\r\n"},
      {hello, 4, {}, -1, "4\r\nhell\r\n4\r\no wo\r\n3\r\nrld\r\n0\r\n\r\n"},
      {hello, 11, {}, -1, "b\r\nhello world\r\n0\r\n\r\n"},
      {hello, 0, {7, 2, 0, 11, 40, 2}, -1, "2\r\nhe\r\n5\r\nllo w\r\n4\r\norld\r\n0\r\n\r\n"},
      {hello, 4, {6}, -1, "4\r\nhell\r\n2\r\no \r\n4\r\nworl\r\n1\r\nd\r\n0\r\n\r\n"},
      {letters, 0, {}, -1, "1a\r\n" + letters + "\r\n0\r\n\r\n"},
      {"", 3, {1}, -1, "0\r\n\r\n"},
      {hello, 4, {}, 0, "zz\r\nhell\r\n4\r\no wo\r\n3\r\nrld\r\n0\r\n\r\n"},
      {hello, 4, {}, 5, "4\r\nhell\r\n4\r\no wo\r\nzz\r\nrld\r\n0\r\n\r\n"},
      {hello, 4, {}, 11, "4\r\nhell\r\n4\r\no wo\r\n3\r\nrld\r\nzz\r\n\r\n"},
      {hello, 0, {}, 0, "zz\r\nhello world\r\n0\r\n\r\n"},
  };
  for (const ChunkedBodyCase& test : cases) {
    SCOPED_TRACE("\"" + test.body + "\" by " + std::to_string(test.chunkBytes) + ", bad line at " +
                 std::to_string(test.badLineAt));
    EXPECT_EQ(chunkedBody(test.body, test.chunkBytes, test.edges, test.badLineAt), test.chunked);
    // The hand-written texts also test dechunk(), on which the following tests depend.
    Dechunked back = dechunk(test.chunked);
    EXPECT_EQ(back.wellFormed && back.whole, test.badLineAt < 0);
    if (test.badLineAt < 0) {
      EXPECT_EQ(back.body, test.body);
    }
  }

  const std::string plain =
      "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\nContent-Length: 11\r\n"
      "Connection: close\r\n\r\nhello world";
  SiteScenario scenario;
  scenario.chunkBytes = 4;
  EXPECT_EQ(chunkedAnswer(plain, scenario),
            "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\nConnection: close\r\n"
            "Transfer-Encoding: chunked\r\n\r\n" +
                chunkedBody(hello, 4, {}));
  // Deliberately not the length of the body: the header is sent as given beside the chunks, while
  // the plain answer's own Content-Length is dropped.
  scenario.chunkedContentLength = 99;
  EXPECT_EQ(chunkedAnswer(plain, scenario, 4),
            "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\nConnection: close\r\n"
            "Content-Length: 99\r\nTransfer-Encoding: chunked\r\n\r\n" +
                chunkedBody(hello, 4, {}, 4));
  // An answer without a blank line has no header to change and comes back untouched.
  EXPECT_EQ(chunkedAnswer("no header at all", scenario), "no header at all");
}

// Offsets of a page's body that fall inside one of its rows' texts.
std::vector<size_t> edgesInsideRow(const std::string& page, const FakeStock& stock) {
  // Each search starts where the last one ended, because the same figure may appear in an earlier
  // row. The + 1 steps over the ">" onto the text. The offsets returned are one byte into the
  // name, the middle of one cell and the last byte of another.
  size_t link = page.find("?scode=" + stock.code + "\">");
  size_t name = page.find(">" + stock.name + "</a>", link) + 1;
  size_t price = page.find(">" + stock.cells[3] + "</td>", name) + 1;
  size_t volume = page.find(">" + stock.cells[8] + "</td>", price) + 1;
  return {name + 1, price + stock.cells[3].size() / 2, volume + stock.cells[8].size() - 1};
}

struct ChunkedCase {
  const char* name;
  size_t chunkBytes;
  bool rowEdges;
  // -1 sends no Content-Length beside the chunks; any other value is sent as it stands.
  long long chunkedContentLength;
  bool omitContentLength;
};

// However an answer is split, taking the chunks apart must give back the plain body. Each case
// fetches a full page, the last page and one past the end, and compares the raw bytes, the header
// and the decoded body.
TEST(TestSiteFaultsTest, ChunkedAnswersDecodeToThePlainAnswers) {
  SiteContent content;
  content.paddingBytes = 3000;
  const std::string page1 = sitePage(content, 11, 0, 1);
  const std::vector<FakeStock> stocks = sitePageStocks(content, 11, 0, 1);
  std::vector<size_t> rowEdges = edgesInsideRow(page1, stocks[2]);
  std::vector<size_t> more = edgesInsideRow(page1, stocks[41]);
  // Edges are taken from an early and a late row of page 1. They are plain body offsets, so they
  // split the other pages too, though only on page 1 do they fall inside these rows.
  rowEdges.insert(rowEdges.end(), more.begin(), more.end());
  const ChunkedCase cases[] = {
      {"chunks of 1000", 1000, false, -1, false},
      {"chunks of 7", 7, false, -1, false},
      {"edges inside names, prices and volumes", 0, true, -1, false},
      {"edges and chunks of 4096, with the plain length", 4096, true,
       static_cast<long long>(page1.size()), false},
      {"a length of 10 beside chunks", 2000, false, 10, false},
      {"without Content-Length", 500, false, -1, true},
  };
  for (const ChunkedCase& test : cases) {
    SCOPED_TRACE(test.name);
    SiteScenario scenario;
    scenario.chunkBytes = test.chunkBytes;
    if (test.rowEdges) scenario.chunkEdges = rowEdges;
    scenario.chunkedContentLength = test.chunkedContentLength;
    scenario.omitContentLength = test.omitContentLength;
    TestSite site(content, scenario);
    ASSERT_TRUE(startSite(site));
    for (int page : {1, 3, 4}) {
      SCOPED_TRACE("page " + std::to_string(page));
      const std::string plain = siteAnswer(content, pageRequest(11, page));
      Download got = fetchPage(site, page);
      EXPECT_EQ(got.ending, Ending::kCloseNotify);
      EXPECT_EQ(got.bytes, chunkedAnswer(plain, scenario));
      std::string length =
          test.chunkedContentLength >= 0
              ? "Content-Length: " + std::to_string(test.chunkedContentLength) + "\r\n"
              : "";
      // The same header is expected with and without omitContentLength, since a chunked answer
      // loses its plain length in any case.
      EXPECT_EQ(headerOf(got.bytes),
                "HTTP/1.0 200 OK\r\nContent-Type: text/html; charset=UTF-8\r\n"
                "Connection: close\r\n" +
                    length + "Transfer-Encoding: chunked\r\n\r\n");
      Dechunked body = dechunk(bodyOf(got.bytes));
      EXPECT_TRUE(body.wellFormed);
      EXPECT_TRUE(body.whole);
      EXPECT_EQ(body.body, bodyOf(plain));
      // A limit of 0 means that only the edges split the body, so there is no size to check.
      if (test.chunkBytes > 0) {
        for (size_t size : body.sizes) EXPECT_LE(size, test.chunkBytes);
      }
      if (page == 1 && test.rowEdges) {
        std::vector<size_t> starts;
        size_t offset = 0;
        // The running sum after each chunk is where the next one begins: sizes 2, 5 and 4 give 2,
        // 7 and 11. Every requested edge must be among these offsets.
        for (size_t size : body.sizes) starts.push_back(offset += size);
        for (size_t edge : rowEdges) {
          EXPECT_NE(std::find(starts.begin(), starts.end(), edge), starts.end()) << edge;
        }
      }
    }
    // The answer to a request of no page as well.
    Download notFound = within("a request of no page", [&] {
      return download(site.port(), "GET /nothing HTTP/1.0\r\nHost: localhost\r\n\r\n");
    });
    EXPECT_EQ(notFound.bytes.rfind("HTTP/1.0 404 Not Found\r\n", 0), 0u);
    EXPECT_NE(headerOf(notFound.bytes).find("\r\nTransfer-Encoding: chunked\r\n"),
              std::string::npos);
    EXPECT_TRUE(dechunk(bodyOf(notFound.bytes)).whole);
  }
}

TEST(TestSiteFaultsTest, CutsFallInsideChunksAndABadChunkLineBreaksOnlyItsLine) {
  SiteContent content;
  content.paddingBytes = 3000;
  SiteScenario scenario;
  scenario.chunkBytes = 1000;
  // Cuts count bytes of the answer as sent, header and size lines included. The header takes 106
  // bytes and a full chunk 5 + 1000 + 2 = 1007, so a cut at 1500 falls 1394 bytes into the chunked
  // body, inside the second chunk; 700 falls inside the first. The bad line's 2500, by contrast,
  // is an offset in the plain body.
  scenario.faults = {fault(2, FaultKind::kCut, 1500),  fault(2, FaultKind::kCutWithClose, 2003),
                     fault(2, FaultKind::kReset, 700), fault(2, FaultKind::kBadChunkLine, 2500),
                     statusFault(2, 503, 2500),        fault(2, FaultKind::kMaintenance, 20000)};
  TestSite site(content, scenario);
  ASSERT_TRUE(startSite(site));
  const std::string plain = siteAnswer(content, pageRequest(11, 2));
  const std::string chunked = chunkedAnswer(plain, scenario);
  const std::string badLine = chunkedAnswer(plain, scenario, 2500);
  struct Step {
    const char* name;
    std::string bytes;
    Ending ending;
    bool whole;
  };
  const Step steps[] = {
      {"cut", chunked.substr(0, 1500), Ending::kEndWithoutClose, false},
      {"cut with close", chunked.substr(0, 2003), Ending::kCloseNotify, false},
      {"reset", chunked.substr(0, 700), Ending::kReset, false},
      {"bad chunk line", badLine, Ending::kCloseNotify, false},
      {"status", chunkedAnswer(faultStatusAnswer(503, 2500, true), scenario), Ending::kCloseNotify,
       true},
      {"maintenance", chunkedAnswer(faultMaintenanceAnswer(20000, true), scenario),
       Ending::kCloseNotify, true},
      {"the page", chunked, Ending::kCloseNotify, true},
  };
  // Every step asks for page 2, so the table must list the faults in the order of the scenario,
  // with the intact page at the end.
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    Download got = fetchPage(site, 2);
    EXPECT_EQ(got.ending, step.ending);
    EXPECT_EQ(got.bytes, step.bytes);
    Dechunked body = dechunk(bodyOf(got.bytes));
    EXPECT_EQ(body.whole, step.whole);
    // Cut and reset answers are incomplete but not malformed; only the bad size line breaks the
    // form.
    EXPECT_EQ(body.wellFormed, std::string(step.name) != "bad chunk line");
  }
  // The fourth chunk, the first to begin at body offset 2500 or later, has
  // "zz" for its size "3e8"; all else is as in the good answer.
  size_t badAt = badLine.find("\r\nzz\r\n");
  ASSERT_NE(badAt, std::string::npos);
  EXPECT_EQ(countOf(badLine, "zz\r\n"), 1u);
  EXPECT_EQ(badLine.substr(0, badAt), chunked.substr(0, badAt));
  // "\r\nzz\r\n" is 6 bytes and "\r\n3e8\r\n" is 7, hence the different offsets behind the same
  // position.
  EXPECT_EQ(badLine.substr(badAt + 6), chunked.substr(badAt + 7));  // "3e8" gave way to "zz"
  // Decoding stops at the bad line, after three good chunks of 1000 bytes.
  EXPECT_EQ(dechunk(bodyOf(badLine)).body, bodyOf(plain).substr(0, 3000));

  // Without chunking the bad line comes in an answer of one chunk.
  SiteScenario plainScenario;
  plainScenario.faults = {fault(1, FaultKind::kBadChunkLine)};
  TestSite plainSite(content, plainScenario);
  ASSERT_TRUE(startSite(plainSite));
  const std::string page1 = siteAnswer(content, pageRequest(11, 1));
  Download got = fetchPage(plainSite, 1);
  EXPECT_EQ(got.bytes,
            "HTTP/1.0 200 OK\r\nContent-Type: text/html; charset=UTF-8\r\n"
            "Connection: close\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n" +
                bodyOf(page1) + "\r\n0\r\n\r\n");
  EXPECT_EQ(got.ending, Ending::kCloseNotify);
}

// The standalone program, with its own faults from the command line.

std::string testSiteBinary() { return TARLOX_TEST_SITE_BINARY; }

// Looks every 10 ms up to 500 times, so for about 5 seconds. readFile gives "<missing>" as long as
// there is no file, and anything else is taken as the port, so the file has to appear with its
// content complete. 0 means that no port came.
uint16_t waitForPortFile(const std::string& path) {
  for (int tries = 0; tries < 500; ++tries) {
    std::string text = readFile(path);
    if (text != "<missing>") return static_cast<uint16_t>(std::atoi(text.c_str()));
    std::this_thread::sleep_for(milliseconds(10));
  }
  return 0;
}

// Runs the site program as a child for the length of a scope. The constructor returns once the
// port is known or the wait is over, so a test must check port() before it uses the site. The
// destructor ends and reaps the child, and only then is the temporary directory with the port file
// destroyed.
class RunningSite {
 public:
  explicit RunningSite(std::vector<std::string> options) {
    const TestCertificates& certificates = sharedTestCertificates();
    std::vector<std::string> arguments = {testSiteBinary(),
                                          "--cert",
                                          certificates.localhostCert,
                                          "--key",
                                          certificates.localhostKey,
                                          "--port-file",
                                          directory_.file("port"),
                                          "--max-seconds",
                                          "30"};
    arguments.insert(arguments.end(), options.begin(), options.end());
    std::vector<char*> argv;
    // The pointers lead into the strings of `arguments`, so the options must be added before this
    // loop: a later insertion could move the strings. posix_spawn also needs the null pointer at
    // the end.
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    // The value of child_ is not defined after a failed spawn, so it is set back to -1 to keep the
    // destructor from signalling some other process.
    if (posix_spawn(&child_, argv[0], nullptr, nullptr, argv.data(), environ) != 0) child_ = -1;
    if (child_ > 0) port_ = waitForPortFile(directory_.file("port"));
  }
  ~RunningSite() {
    // The test is essential, since kill with -1 would signal every process the user may signal.
    // The waitpid keeps the ended child from staying behind as a zombie.
    if (child_ > 0) {
      kill(child_, SIGTERM);
      waitpid(child_, nullptr, 0);
    }
  }
  uint16_t port() const { return port_; }
  // The exit status once it ends (by SIGTERM), -1 when it did not exit.
  int end() {
    // Call this once, and only on a child that was started, because child_ is used unchecked. The
    // status is 0 only if the program handles SIGTERM and exits by itself; a death by the signal
    // gives -1.
    int status = 0;
    kill(child_, SIGTERM);
    pid_t ended =
        within("the end of tarlox_test_site", [&] { return waitpid(child_, &status, 0); });
    // The child has been reaped and its number may be used again, so the destructor must not
    // signal it.
    child_ = -1;
    return ended > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  TempDir directory_;
  pid_t child_ = -1;
  uint16_t port_ = 0;
};

TEST(TestSiteFaultsTest, TheProgramTakesFaultsFromItsCommandLine) {
  ASSERT_FALSE(testSiteBinary().empty());
  // A fault reads page, kind, the kind's own values and a count: "2:cut-close:100x2" ends page 2
  // after 100 bytes twice, "xall" repeats for ever, and "7:status" falls back to status 503 with
  // 50000 bytes. Sixty stocks fill two pages, so with the last page repeated the later pages all
  // show page 2.
  RunningSite program({"--stocks",
                       "60",
                       "--padding",
                       "100",
                       "--repeat-last-page",
                       "--no-content-length",
                       "--fault",
                       "2:cut-close:100x2",
                       "--fault",
                       "3:status:404:40",
                       "--fault",
                       "4:garbage:30xall",
                       "--fault",
                       "5:drip:0",
                       "--fault",
                       "6:reset:10",
                       "--fault",
                       "7:status",
                       "--fault",
                       "8:refuse"});
  ASSERT_NE(program.port(), 0) << "no port file";
  SiteContent content;
  content.stocksPerMarket = 60;
  content.paddingBytes = 100;
  const std::string page2 = withoutContentLength(siteAnswer(content, pageRequest(11, 2)));
  struct Step {
    int page;
    std::string bytes;
    Ending ending;
  };
  const Step steps[] = {
      {2, page2.substr(0, 100), Ending::kCloseNotify},
      {2, page2.substr(0, 100), Ending::kCloseNotify},
      {2, page2, Ending::kCloseNotify},
      {3, faultStatusAnswer(404, 40, false), Ending::kCloseNotify},
      {3, page2, Ending::kCloseNotify},
      {4, faultGarbage(30), Ending::kCloseNotify},
      {4, faultGarbage(30), Ending::kCloseNotify},
      {5, page2, Ending::kCloseNotify},
      {6, page2.substr(0, 10), Ending::kReset},
      // The answer to page 7 closes the listener for page 8.
      {7, faultStatusAnswer(503, 50000, false), Ending::kCloseNotify},
      {8, "", Ending::kRefused},
      {7, "", Ending::kRefused},
  };
  // The order carries the test: page 7 must be answered before page 8 can be refused. The last
  // step asks for page 7 again to show that the whole port is closed, not just one page.
  for (const Step& step : steps) {
    SCOPED_TRACE("page " + std::to_string(step.page));
    Download got = within("a download from tarlox_test_site",
                          [&] { return download(program.port(), pageRequest(11, step.page)); });
    EXPECT_EQ(got.ending, step.ending);
    EXPECT_EQ(got.bytes, step.bytes);
  }
  EXPECT_EQ(program.end(), 0);
}

TEST(TestSiteFaultsTest, TheProgramRejectsAMalformedFault) {
  ASSERT_FALSE(testSiteBinary().empty());
  const TestCertificates& certificates = sharedTestCertificates();
  // Each text breaks one rule: a missing or empty value, an unknown kind, a page of 0 or no
  // number, a count of 0 or none after the "x", too many values, a status of two digits, or a
  // value or count for a kind that takes none. All must end the program with status 2 before it
  // serves anything.
  for (const char* bad : {"2:cut", "2:cut:", "2:bogus:1", "0:cut:5", "x:cut:5", "2:refusex2",
                          "2:refuse:1", "2:cut:5x0", "2:cut:5x", "2:status:503:10:3", "2:status:42",
                          "2:drip:5:5", "2:stall-handshake:3", "2", ""}) {
    SCOPED_TRACE(bad);
    ProgramResult result = within("tarlox_test_site with a malformed fault", [&] {
      return runProgram(testSiteBinary(),
                        {"--cert", certificates.localhostCert, "--key", certificates.localhostKey,
                         "--fault", bad},
                        ".");
    });
    EXPECT_EQ(result.exitStatus, 2);
  }
}

TEST(TestSiteFaultsTest, TheProgramTakesAnswersThatAreNotThePageAndChunksFromItsCommandLine) {
  ASSERT_FALSE(testSiteBinary().empty());
  RunningSite program({"--stocks",
                       "60",
                       "--padding",
                       "100",
                       "--chunk-bytes",
                       "500",
                       "--chunk-edge",
                       "77",
                       "--chunked-content-length",
                       "7",
                       "--week-moves-after",
                       "9",
                       "--fault",
                       "1:unknown-layout",
                       "--fault",
                       "2:maintenancexall",
                       "--fault",
                       "3:serve-page:1",
                       "--fault",
                       "4:bad-chunk-line:300",
                       "--fault",
                       "5:endless",
                       "--fault",
                       "6:maintenance:30000"});
  ASSERT_NE(program.port(), 0) << "no port file";
  SiteContent content;
  // Content and scenario repeat the options above in the form the support functions take. The two
  // must be changed together, since the expected answers are computed from these values.
  content.stocksPerMarket = 60;
  content.paddingBytes = 100;
  SiteScenario scenario;
  scenario.chunkBytes = 500;
  scenario.chunkEdges = {77};
  scenario.chunkedContentLength = 7;
  auto page = [&](const SiteContent& week, int number) {
    return chunkedAnswer(siteAnswer(week, pageRequest(11, number)), scenario);
  };
  // The option gave no size, and the program then sends 60000 bytes.
  const std::string maintenance = chunkedAnswer(faultMaintenanceAnswer(60000, true), scenario);
  struct Step {
    int page;
    std::string bytes;
  };
  const Step steps[] = {
      {1, chunkedAnswer(siteUnknownLayoutAnswer(content, pageRequest(11, 1)), scenario)},
      {1, page(content, 1)},
      {2, maintenance},
      {2, maintenance},
      {3, page(content, 1)},
      {4, chunkedAnswer(siteAnswer(content, pageRequest(11, 4)), scenario, 300)},
      {6, chunkedAnswer(faultMaintenanceAnswer(30000, true), scenario)},
      {3, page(content, 3)},
      // Nine page answers so far, the endless one included.
      {3, page(nextWeek(content), 3)},
  };
  int number = 0;
  for (const Step& step : steps) {
    SCOPED_TRACE("answer " + std::to_string(++number) + ", page " + std::to_string(step.page));
    // The endless answer would never end for download(), so it is taken by hand as the eighth page
    // answer. The step that follows is the ninth and still shows the old week; the one after it
    // shows the next.
    if (number == 8) {
      Download endless;
      // Lives only in this block. Its destructor closes the connection, which frees the site from
      // the endless answer for the next download.
      Connection connection;
      ASSERT_TRUE(within("the connection for an endless answer", [&] {
        return connection.connect(program.port(), 2000, &endless.ending);
      }));
      ASSERT_TRUE(connection.send(pageRequest(11, 5)));
      ASSERT_TRUE(within("a megabyte of an endless answer",
                         [&] { return connection.read(&endless, size_t{1} << 20); }));
      EXPECT_EQ(headerOf(endless.bytes),
                "HTTP/1.0 200 OK\r\nContent-Type: text/html; charset=UTF-8\r\n"
                "Connection: close\r\nContent-Length: 7\r\nTransfer-Encoding: chunked\r\n\r\n");
      // The first chunk ends at the edge 77 and not at the limit of 500. at() reports an empty
      // list instead of reading past it.
      EXPECT_EQ(dechunk(bodyOf(endless.bytes)).sizes.at(0), 77u);
    }
    Download got = within("a download from tarlox_test_site",
                          [&] { return download(program.port(), pageRequest(11, step.page)); });
    EXPECT_EQ(got.ending, Ending::kCloseNotify);
    EXPECT_EQ(got.bytes, step.bytes);
  }
  EXPECT_EQ(program.end(), 0);
}

TEST(TestSiteFaultsTest, TheProgramRejectsMalformedAnswerFaultsAndChunkOptions) {
  ASSERT_FALSE(testSiteBinary().empty());
  const TestCertificates& certificates = sharedTestCertificates();
  // The command line is stricter than the scenario: 0 is refused for --chunk-bytes, although a
  // scenario uses it for "no limit". The last entry has an option at the very end with no value
  // after it.
  const std::vector<std::vector<std::string>> bad = {
      {"--fault", "2:maintenance:"},
      {"--fault", "2:maintenance:5:5"},
      {"--fault", "2:serve-page"},
      {"--fault", "2:serve-page:0"},
      {"--fault", "2:serve-page:1:2"},
      {"--fault", "2:unknown-layout:1"},
      {"--fault", "2:endless:5"},
      {"--fault", "2:hold-open:5"},
      {"--fault", "2:bad-chunk-line:x"},
      {"--fault", "2:bad-chunk-line:1:1"},
      {"--chunk-bytes", "0"},
      {"--chunk-bytes", "many"},
      {"--chunk-edge", "-1"},
      {"--chunked-content-length", "-2"},
      {"--week-moves-after", "soon"},
      {"--week-moves-after"},
  };
  for (const std::vector<std::string>& options : bad) {
    // One entry has no second element, so it must not be read without looking at the size.
    SCOPED_TRACE(options[0] + (options.size() > 1 ? " " + options[1] : ""));
    std::vector<std::string> arguments = {"--cert", certificates.localhostCert, "--key",
                                          certificates.localhostKey};
    arguments.insert(arguments.end(), options.begin(), options.end());
    ProgramResult result = within("tarlox_test_site with a malformed option",
                                  [&] { return runProgram(testSiteBinary(), arguments, "."); });
    EXPECT_EQ(result.exitStatus, 2);
  }
}

}  // namespace
