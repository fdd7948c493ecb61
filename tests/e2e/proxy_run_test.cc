// Whole runs of the built program through an HTTP proxy against the local
// test quote site: Debian's tinyproxy named in the settings or in the
// environment (the POSIX build), the tests' own TestProxy named in the
// settings (either build) or in the user's Internet settings in Wine's
// registry (the Windows build), and proxy values the program cannot use.
// A run through a proxy must be the direct run of the same site to the
// byte: both console streams, every file, and every request the site
// receives.
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "e2e/masked_log.h"
#include "e2e/settings_encodings.h"
#include "e2e/week_files.h"
#include "platform/platform.h"
#include "support/console_texts.h"
#include "support/loopback.h"
#include "support/page_generator.h"
#include "support/run_program.h"
#include "support/shared_certificates.h"
#include "support/site_content.h"
#include "support/temp_dir.h"
#include "support/test_proxy.h"
#include "support/test_site.h"
#include "support/tinyproxy.h"

namespace {

namespace fs = std::filesystem;

const std::string kBanner = bannerText();
const std::string kHeading = headingText();

const char kOnlyMarketLetters[] = "[Market]\nprime=off\nstandard=off\n";
const std::vector<std::string> kPrimeAndStandard = {"t", "s"};

// Every run starts with the user's proxy variables empty, which counts as
// unset, so that it sees only those its case sets, whatever the tests' own
// environment holds.
const std::vector<std::string> kNoUserProxy = {
    "https_proxy=", "HTTPS_PROXY=", "all_proxy=", "ALL_PROXY=", "no_proxy=", "NO_PROXY="};

// Test credentials only; tinyproxy's configuration takes no other
// characters than these.
const char kUser[] = "tester";
const char kPassword[] = "s3cret-pw";

std::string loopbackUrl(uint16_t port) { return "http://127.0.0.1:" + std::to_string(port); }

// --- The run ----------------------------------------------------------------

struct WholeRun {
  ProgramResult result;
  std::map<std::string, std::string> files;  // the output folder's, by name
  std::vector<std::string> requests;         // what the site received
};

void expectSameRun(const WholeRun& run, const WholeRun& direct) {
  EXPECT_EQ(run.result.exitStatus, direct.result.exitStatus);
  EXPECT_EQ(run.result.standardError, direct.result.standardError);
  EXPECT_EQ(run.result.standardOutput, direct.result.standardOutput);
  EXPECT_EQ(run.files, direct.files);
  EXPECT_EQ(run.requests, direct.requests);
}

// The fixture's site and program are set up as in run_test.cc; what it
// adds is the proxy in the settings and a run that keeps what it made.
class ProxyRunTest : public testing::Test {
 protected:
  void SetUp() override {
    const TestCertificates& certificates = sharedTestCertificates();
    ASSERT_FALSE(certificates.rootCert.empty());
    program = installProgramUnderTest(TARLOX_BINARY, dir.path());
    content.stocksPerMarket = 60;  // two pages in each market
    site = std::make_unique<TestSite>(content, SiteScenario{});
    ASSERT_TRUE(site->start(certificates.localhostCert, certificates.localhostKey));
  }

  // A folder for one run's files, not made yet.
  std::string freshFolder() { return dir.file("out-" + std::to_string(++folders)); }

  // Runs Prime and Standard into `folder` with `proxy` as the Site proxy
  // value, `environment` on top of kNoUserProxy, and `pathLines` in the
  // Path section, the file saved as `encoding`. The waits are the shortest
  // the settings allow.
  WholeRun run(const std::string& folder, const std::string& proxy,
               const std::vector<std::string>& environment = {}, const std::string& pathLines = "",
               SettingsEncoding encoding = SettingsEncoding::kUtf8) {
    dir.write("tarlox.ini",
              settingsFileBytes(
                  "[Path]\ncsvout=" + folder + "\n" + pathLines + kOnlyMarketLetters +
                      "[Control]\nWaitTime1=10\nWaitTimes=1\n[Site]\nhost=localhost\nport=" +
                      std::to_string(site->port()) + "\ncafile=" +
                      sharedTestCertificates().rootCert + "\ntimeout=10\nproxy=" + proxy + "\n",
                  encoding));
    std::vector<std::string> variables = kNoUserProxy;
    variables.insert(variables.end(), environment.begin(), environment.end());
    const size_t requestsBefore = site->requests().size();
    WholeRun made;
    made.result = runProgram(program, runArguments, dir.path(), variables);
    std::vector<std::string> requests = site->requests();
    made.requests.assign(requests.begin() + static_cast<std::ptrdiff_t>(requestsBefore),
                         requests.end());
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) {
      made.files[entry.path().filename().string()] = readFile(entry.path().string());
    }
    return made;
  }

  // The run without a proxy that the others are held to, itself held to
  // what the site serves: both markets whole, one connection per page.
  WholeRun directRun() {
    WholeRun direct = run(freshFolder(), "none");
    EXPECT_EQ(direct.result.exitStatus, 0);
    EXPECT_EQ(
        direct.result.standardError,
        consoleBytes(kBanner + kHeading + utf8ToShiftJis("プライム..end\nスタンダード..end\n")));
    EXPECT_EQ(direct.result.standardOutput, "");
    std::vector<std::string> names;
    for (const auto& file : direct.files) names.push_back(file.first);
    const FileDate date = fileDate(content, 0);
    EXPECT_EQ(names, (std::vector<std::string>{csvFileFor(date, 's'), csvFileFor(date, 't')}));
    EXPECT_EQ(direct.requests.size(), 6u);  // two pages and the empty one, twice
    return direct;
  }

  std::string primeFile() const { return csvFileFor(fileDate(content, 0), 't'); }

  TempDir dir;
  std::string program;
  SiteContent content;
  std::unique_ptr<TestSite> site;
  int folders = 0;
  // The markets' letters run() gives the program.
  std::vector<std::string> runArguments = kPrimeAndStandard;
};

// The program gives up on a market at once when the proxy refuses the
// credentials: one message per market naming the proxy (`proxy`, its host
// and port) and where it came from (`origin`, UTF-8), no file, an older
// file kept.
void expectRefusedByTheProxy(const WholeRun& refused, const std::string& keptFile,
                             uint16_t proxyPort, const std::string& origin = "[Site] proxy") {
  EXPECT_EQ(refused.result.exitStatus, 1);
  EXPECT_EQ(refused.result.standardError,
            consoleBytes(kBanner + kHeading + utf8ToShiftJis("プライムend\nスタンダードend\n")));
  const std::string refusal = utf8ToShiftJis("プロキシ認証失敗（127.0.0.1:" +
                                             std::to_string(proxyPort) + "、" + origin + "）\n");
  EXPECT_EQ(refused.result.standardOutput, consoleBytes(refusal + refusal));
  EXPECT_EQ(refused.files, (std::map<std::string, std::string>{{keptFile, "earlier run\r\n"}}));
  EXPECT_TRUE(refused.requests.empty());
}

// --- Debian's tinyproxy, with the POSIX build -------------------------------

class RealProxyRunTest : public ProxyRunTest {
 protected:
  void SetUp() override {
    if (testingWindowsProgram()) {
      GTEST_SKIP() << "tinyproxy serves the POSIX build; the Windows build goes through the "
                      "tests' own proxy";
    }
    ProxyRunTest::SetUp();
  }

  // Starts tinyproxy for the site, asking for the test credentials when
  // `askForCredentials`.
  void startTinyproxy(bool askForCredentials) {
    TinyproxyOptions options;
    options.connectPort = site->port();
    if (askForCredentials) {
      options.user = kUser;
      options.password = kPassword;
    }
    proxy = std::make_unique<Tinyproxy>(options);
    const std::string failure = proxy->start();
    ASSERT_TRUE(failure.empty()) << failure;
  }

  std::unique_ptr<Tinyproxy> proxy;
};

// Named in the settings in the spellings users give it (with "localhost"
// the program meets ::1 first, where tinyproxy does not listen): every
// connection goes through a tunnel of its own.
TEST_F(RealProxyRunTest, NamedInTheSettingsItGivesTheDirectRun) {
  ASSERT_NO_FATAL_FAILURE(startTinyproxy(false));
  const WholeRun direct = directRun();
  const std::string port = std::to_string(proxy->port());
  const std::string settings[] = {"http://127.0.0.1:" + port, "127.0.0.1:" + port,
                                  "HTTP://localhost:" + port + "/"};
  for (const std::string& setting : settings) {
    SCOPED_TRACE(setting);
    const int tunnelsBefore = proxy->tunnels();
    WholeRun through = run(freshFolder(), setting);
    expectSameRun(through, direct);
    EXPECT_EQ(proxy->tunnels() - tunnelsBefore, static_cast<int>(direct.requests.size()));
  }
}

// tinyproxy answers a CONNECT without credentials with 407, but wrong
// credentials with "401 Unauthorized": both are a refusal of the
// credentials, said once and not tried again.
TEST_F(RealProxyRunTest, CredentialsInTheSettings) {
  ASSERT_NO_FATAL_FAILURE(startTinyproxy(true));
  const WholeRun direct = directRun();
  const std::string at = "@127.0.0.1:" + std::to_string(proxy->port());
  // The settings hold credentials: the trace names the case only.
  const struct {
    const char* what;
    std::string setting;
    bool accepted;
  } cases[] = {
      {"right", std::string("http://") + kUser + ":" + kPassword + at, true},
      {"right, percent-escaped", "http://%74ester:s3cret%2Dpw" + at, true},
      {"no credentials", loopbackUrl(proxy->port()), false},
      {"wrong password", std::string("http://") + kUser + ":s3cret-pW" + at, false},
      {"wrong user", std::string("http://taster:") + kPassword + at, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string folder = freshFolder();
    fs::create_directories(folder);
    writeFile(folder + "/" + primeFile(), "earlier run\r\n");
    const int connectsBefore = proxy->connectRequests();
    const int tunnelsBefore = proxy->tunnels();

    WholeRun made = run(folder, c.setting);

    if (c.accepted) {
      expectSameRun(made, direct);
      EXPECT_EQ(proxy->tunnels() - tunnelsBefore, static_cast<int>(direct.requests.size()));
    } else {
      expectRefusedByTheProxy(made, primeFile(), proxy->port());
      // One CONNECT for each market: a refusal is not tried again.
      EXPECT_EQ(proxy->connectRequests() - connectsBefore, 2);
      EXPECT_EQ(proxy->tunnels() - tunnelsBefore, 0);
    }
  }
}

// The credentials read from a settings file in each encoding, as they
// stand and escaped. tinyproxy's configuration takes no password beyond
// ASCII letters, digits and "-_.", so through it the credentials are
// those; the tests' own proxy takes the rest. The Japanese comment makes
// each file one of its encoding.
TEST_F(RealProxyRunTest, CredentialsFromEachEncoding) {
  ASSERT_NO_FATAL_FAILURE(startTinyproxy(true));
  const WholeRun direct = directRun();
  const std::string at = "@127.0.0.1:" + std::to_string(proxy->port());
  const std::string plain = std::string("http://") + kUser + ":" + kPassword + at;
  const std::string escaped = "http://%74ester:s3cret%2Dpw" + at;
  const struct {
    SettingsEncoding encoding;
    bool escaped;
  } cases[] = {
      {SettingsEncoding::kUtf8, false},
      {SettingsEncoding::kUtf8WithMark, false},
      {SettingsEncoding::kUtf16LittleEndian, false},
      {SettingsEncoding::kUtf16BigEndian, true},
      {SettingsEncoding::kShiftJis, false},
      {SettingsEncoding::kShiftJis, true},
  };
  for (const auto& c : cases) {
    // The settings hold credentials: the trace names the case only.
    SCOPED_TRACE(std::string(encodingName(c.encoding)) + (c.escaped ? ", escaped" : ""));
    std::remove(dir.file("run.log").c_str());
    const int connectsBefore = proxy->connectRequests();
    const int tunnelsBefore = proxy->tunnels();

    WholeRun made = run(freshFolder(), c.escaped ? escaped : plain, {},
                        "; 社内プロキシ経由\nlog=run.log\n", c.encoding);

    expectSameRun(made, direct);
    const int connections = static_cast<int>(direct.requests.size());
    EXPECT_EQ(proxy->connectRequests() - connectsBefore, connections);
    EXPECT_EQ(proxy->tunnels() - tunnelsBefore, connections);
    const std::string log = readFile(dir.file("run.log"));
    EXPECT_NE(log, "<missing>");
    for (const std::string& shown : {made.result.standardOutput, made.result.standardError, log}) {
      EXPECT_EQ(shown.find(kPassword), std::string::npos);
      EXPECT_EQ(shown.find("s3cret%2Dpw"), std::string::npos);
    }
  }
}

// The environment as curl reads it, when the settings leave the proxy
// empty; no_proxy sends the site past the proxy, which then sees nothing
// of the run at all.
TEST_F(RealProxyRunTest, NamedInTheEnvironment) {
  ASSERT_NO_FATAL_FAILURE(startTinyproxy(false));
  const WholeRun direct = directRun();
  const std::string url = loopbackUrl(proxy->port());
  const struct {
    const char* what;
    std::vector<std::string> environment;
    std::string setting;
    bool throughProxy;
  } cases[] = {
      {"https_proxy", {"https_proxy=" + url}, "", true},
      {"HTTPS_PROXY without a scheme",
       {"HTTPS_PROXY=127.0.0.1:" + std::to_string(proxy->port())},
       "",
       true},
      {"ALL_PROXY", {"ALL_PROXY=" + url}, "", true},
      {"no_proxy names another host", {"https_proxy=" + url, "no_proxy=example.com"}, "", true},
      {"no_proxy names the site", {"https_proxy=" + url, "no_proxy=localhost"}, "", false},
      {"NO_PROXY names the site among others",
       {"https_proxy=" + url, "NO_PROXY=example.com, .localhost"},
       "",
       false},
      {"no_proxy is *", {"ALL_PROXY=" + url, "no_proxy=*"}, "", false},
      {"the setting says none", {"https_proxy=" + url}, "none", false},
      {"the setting goes before the environment",
       {"https_proxy=" + loopbackUrl(unusedLoopbackPort())},
       url,
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const int connectsBefore = proxy->connectRequests();
    const int tunnelsBefore = proxy->tunnels();

    WholeRun made = run(freshFolder(), c.setting, c.environment);

    expectSameRun(made, direct);
    EXPECT_EQ(proxy->tunnels() - tunnelsBefore,
              c.throughProxy ? static_cast<int>(direct.requests.size()) : 0);
    if (!c.throughProxy) {
      EXPECT_EQ(proxy->connectRequests() - connectsBefore, 0);
    }
  }
}

// --- The tests' own proxy, with either build --------------------------------

// It refuses wrong credentials with 407, as the HTTP rules have it.
TEST_F(ProxyRunTest, ThroughTheTestProxyNamedInTheSettings) {
  TestProxy open{ProxyScenario{}};
  ASSERT_TRUE(open.start());
  ProxyScenario asking;
  asking.user = kUser;
  asking.password = kPassword;
  TestProxy guarded{asking};
  ASSERT_TRUE(guarded.start());
  const WholeRun direct = directRun();
  const std::string guardedAt = "@127.0.0.1:" + std::to_string(guarded.port());
  // The settings hold credentials: the trace names the case only.
  const struct {
    const char* what;
    TestProxy* proxy;
    std::string setting;
    bool accepted;
  } cases[] = {
      {"no credentials asked for", &open, loopbackUrl(open.port()), true},
      {"right credentials", &guarded, std::string("http://") + kUser + ":" + kPassword + guardedAt,
       true},
      {"wrong password", &guarded, std::string("http://") + kUser + ":s3cret-pW" + guardedAt,
       false},
      {"wrong user", &guarded, std::string("http://taster:") + kPassword + guardedAt, false},
      {"no credentials", &guarded, loopbackUrl(guarded.port()), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string folder = freshFolder();
    fs::create_directories(folder);
    if (!c.accepted) writeFile(folder + "/" + primeFile(), "earlier run\r\n");
    const int tunnelsBefore = c.proxy->tunnels();
    const int connectionsBefore = c.proxy->connections();

    WholeRun made = run(folder, c.setting);

    if (c.accepted) {
      expectSameRun(made, direct);
      EXPECT_EQ(c.proxy->tunnels() - tunnelsBefore, static_cast<int>(direct.requests.size()));
    } else {
      expectRefusedByTheProxy(made, primeFile(), c.proxy->port());
      // One connection for each market: a refusal is not tried again.
      EXPECT_EQ(c.proxy->connections() - connectionsBefore, 2);
      EXPECT_EQ(c.proxy->tunnels() - tunnelsBefore, 0);
    }
  }
}

// Credentials beyond ASCII go to the proxy as UTF-8 whatever the settings
// file's encoding: a Shift_JIS file's converted, an escaped one's bytes as
// the escapes give them. A password is exempt from what Windows names can
// hold: 𠮷 goes through from either build. The run is the direct run to
// the byte, its log included, and the password shows nowhere.
TEST_F(ProxyRunTest, NonAsciiCredentialsFromEachEncoding) {
  const WholeRun direct = directRun();
  // The direct run again, with a log, into the one folder every case
  // writes into, so that the logs compare whole. The Japanese comment
  // makes each file one of its encoding, escaped credentials or not.
  const std::string folder = dir.file("out");
  const std::string pathLines = "; 社内プロキシ経由\nlog=run.log\n";
  const WholeRun logged = run(folder, "none", {}, pathLines);
  expectSameRun(logged, direct);
  const std::string directLog = masked(readFile(dir.file("run.log")));
  ASSERT_NE(directLog, "<missing>");
  const struct {
    const char* what;
    SettingsEncoding encoding;
    std::string user;
    std::string password;
    bool escaped;
  } cases[] = {
      {"UTF-8 without a mark", SettingsEncoding::kUtf8, "tester", "パス𠮷word", false},
      {"UTF-8 with a mark", SettingsEncoding::kUtf8WithMark, "tester", "パス𠮷word", false},
      {"UTF-16 LE", SettingsEncoding::kUtf16LittleEndian, "tester", "パス𠮷word", false},
      {"UTF-16 BE, a Japanese user", SettingsEncoding::kUtf16BigEndian, "利用者", "パス𠮷word",
       false},
      // 表's second byte in Shift_JIS is a backslash.
      {"Shift_JIS, a Japanese user", SettingsEncoding::kShiftJis, "利用者", "パス表word", false},
      {"Shift_JIS, escaped", SettingsEncoding::kShiftJis, "tester", "パス𠮷word", true},
      {"UTF-16 LE, escaped, a Japanese user", SettingsEncoding::kUtf16LittleEndian, "利用者",
       "パス𠮷word", true},
  };
  for (const auto& c : cases) {
    // The settings hold credentials: the trace names the case only.
    SCOPED_TRACE(c.what);
    fs::remove_all(folder);
    std::remove(dir.file("run.log").c_str());
    ProxyScenario asking;
    asking.user = c.user;
    asking.password = c.password;
    TestProxy guarded{asking};
    ASSERT_TRUE(guarded.start());
    const std::string credentials = c.escaped
                                        ? percentEscaped(c.user) + ":" + percentEscaped(c.password)
                                        : c.user + ":" + c.password;

    WholeRun made =
        run(folder, "http://" + credentials + "@127.0.0.1:" + std::to_string(guarded.port()), {},
            pathLines, c.encoding);

    expectSameRun(made, direct);
    // Sent with every CONNECT: each connection is let through at once.
    const int connections = static_cast<int>(direct.requests.size());
    EXPECT_EQ(guarded.connections(), connections);
    EXPECT_EQ(guarded.tunnels(), connections);
    const std::string log = readFile(dir.file("run.log"));
    EXPECT_EQ(masked(log), directLog);
    for (const std::string& shown : {made.result.standardOutput, made.result.standardError, log}) {
      for (const std::string& password :
           {c.password, percentEscaped(c.password), utf8ToShiftJis(c.password)}) {
        EXPECT_EQ(shown.find(password), std::string::npos);
      }
    }
  }
}

// --- A value the program cannot use, with either build ----------------------

// Going straight to the site instead would pass by a proxy the user meant
// to use: the run stops before the heading, names where the value stands
// (never the value) and says so in the run log.
TEST_F(ProxyRunTest, AProxyValueThatCannotBeUsedStopsTheRun) {
  const struct {
    const char* what;
    std::string setting;
    std::vector<std::string> environment;
    const char* source;
    bool posixBuildOnly;  // the Windows build reads no proxy variables
  } cases[] = {
      {"socks5 in the setting", "socks5://127.0.0.1:1080", {}, "[Site] proxy", false},
      {"https in the setting", "https://127.0.0.1:3128", {}, "[Site] proxy", false},
      {"a port out of range in the setting", "http://127.0.0.1:65536", {}, "[Site] proxy", false},
      {"socks5 in https_proxy", "", {"https_proxy=socks5://127.0.0.1:1080"}, "https_proxy", true},
      {"a broken escape in ALL_PROXY",
       "",
       {"ALL_PROXY=http://tester:%zz@127.0.0.1:3128"},
       "ALL_PROXY",
       true},
  };
  for (const auto& c : cases) {
    if (c.posixBuildOnly && testingWindowsProgram()) continue;
    SCOPED_TRACE(c.what);
    std::remove(dir.file("proxy.log").c_str());

    WholeRun stopped = run(freshFolder(), c.setting, c.environment, "log=proxy.log\n");

    EXPECT_EQ(stopped.result.exitStatus, 1);
    EXPECT_EQ(stopped.result.standardError, consoleBytes(kBanner));
    const std::string unusable = utf8ToShiftJis(std::string(c.source) + "の値が使えません");
    EXPECT_EQ(stopped.result.standardOutput, consoleBytes(unusable + "\n"));
    EXPECT_TRUE(stopped.files.empty());
    EXPECT_EQ(masked(readFile(dir.file("proxy.log"))),
              kTimeMask + utf8ToShiftJis(" 開始 引数: t s 週: 今週") + "\r\n" + unusable + "\r\n" +
                  kTimeMask + utf8ToShiftJis(" 終了 終了コード: 1") + "\r\n\r\n");
  }
  EXPECT_EQ(site->connections(), 0);
}

// --- The Windows build under Wine -------------------------------------------

// Proxy scripts over plain HTTP on a loopback port, one for each path, for
// the autoconfig URL of the Internet settings.
class ScriptServer {
 public:
  explicit ScriptServer(std::map<std::string, std::string> scripts)
      : scripts_(std::move(scripts)) {}
  ~ScriptServer() {
    stopping_ = true;
    if (thread_.joinable()) thread_.join();
    if (listener_ != platform::kInvalidSocket) platform::closeSocket(listener_);
  }
  ScriptServer(const ScriptServer&) = delete;
  ScriptServer& operator=(const ScriptServer&) = delete;

  bool start() {
    listener_ = openBoundTo("127.0.0.1", 0, SOCK_STREAM, &port_);
    if (listener_ == platform::kInvalidSocket) return false;
    thread_ = std::thread([this] { serve(); });
    return true;
  }
  std::string url(const std::string& path) const { return loopbackUrl(port_) + path; }
  int served() const { return served_.load(); }

 private:
  void serve() {
    while (!stopping_) {
      if (waitReadable(&listener_, 1, 100) <= 0) continue;
      TestSocket connection = acceptTestConnection(listener_);
      if (connection == platform::kInvalidSocket) continue;
      answer(connection);
      platform::closeSocket(connection);
    }
  }

  void answer(TestSocket connection) {
    setTestSocketTimeouts(connection, 5);
    std::string head;
    char buffer[1024];
    while (head.find("\r\n\r\n") == std::string::npos && head.size() < 16384) {
      ssize_t got = recv(connection, buffer, sizeof buffer, 0);
      if (got <= 0) return;
      head.append(buffer, static_cast<size_t>(got));
    }
    // "GET /path HTTP/1.1"
    size_t start = head.find(' ') + 1;
    auto script = scripts_.find(head.substr(start, head.find(' ', start) - start));
    std::string answer;
    if (script == scripts_.end()) {
      answer = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    } else {
      answer =
          "HTTP/1.1 200 OK\r\nContent-Type: application/x-ns-proxy-autoconfig\r\n"
          "Content-Length: " +
          std::to_string(script->second.size()) + "\r\nConnection: close\r\n\r\n" + script->second;
      ++served_;
    }
    send(connection, answer.data(), answer.size(), MSG_NOSIGNAL);
    shutdownSending(connection);
    // Lets the client read to the end before the close.
    while (discardIncoming(connection)) {
    }
  }

  std::map<std::string, std::string> scripts_;
  TestSocket listener_ = platform::kInvalidSocket;
  uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<int> served_{0};
  std::thread thread_;
};

// DefaultConnectionSettings' flags.
constexpr uint32_t kDirect = 1;
constexpr uint32_t kStaticProxy = 2;
constexpr uint32_t kScriptUrl = 4;
constexpr uint32_t kDetect = 8;

// The value in the layout Windows writes and Wine reads: a version (0x46;
// Wine reads nothing from an older one), a change counter, the flags, then
// the proxy list, the bypass list and the script's URL, each after its
// length, then the zeros Windows leaves after them; in the hex digits
// "reg add" takes.
std::string connectionSettingsHex(uint32_t flags, const std::string& proxy,
                                  const std::string& bypass, const std::string& scriptUrl) {
  std::string hex;
  auto byte = [&hex](unsigned value) {
    char digits[3];
    std::snprintf(digits, sizeof digits, "%02x", value & 0xFF);
    hex += digits;
  };
  auto word = [&byte](uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) byte(value >> shift);
  };
  auto counted = [&](const std::string& text) {
    word(static_cast<uint32_t>(text.size()));
    for (char c : text) byte(static_cast<unsigned char>(c));
  };
  word(0x46);
  word(1);
  word(flags);
  counted(proxy);
  counted(bypass);
  counted(scriptUrl);
  for (int i = 0; i < 32; ++i) byte(0);
  return hex;
}

// The user's Internet settings in the Wine prefix's registry, as the test
// sets them; the value that was there before is put back afterwards, or
// none when there was none.
class InternetSettingsInRegistry {
 public:
  explicit InternetSettingsInRegistry(std::string folder) : folder_(std::move(folder)) {
    ProgramResult query = reg({"query", kKey, "/v", kValue});
    size_t type = query.standardOutput.find("REG_BINARY");
    if (query.exitStatus == 0 && type != std::string::npos) {
      size_t start = query.standardOutput.find_first_not_of(" \t", type + 10);
      size_t end = query.standardOutput.find_first_of("\r\n", start);
      earlier_ = query.standardOutput.substr(start, end - start);
      hadOne_ = true;
    }
  }
  ~InternetSettingsInRegistry() {
    if (hadOne_) {
      set(earlier_);
    } else {
      reg({"delete", kKey, "/v", kValue, "/f"});
    }
  }
  InternetSettingsInRegistry(const InternetSettingsInRegistry&) = delete;
  InternetSettingsInRegistry& operator=(const InternetSettingsInRegistry&) = delete;

  bool set(const std::string& hex) {
    return reg({"add", kKey, "/v", kValue, "/t", "REG_BINARY", "/d", hex, "/f"}).exitStatus == 0;
  }

 private:
  static constexpr char kKey[] =
      "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\Connections";
  static constexpr char kValue[] = "DefaultConnectionSettings";

  // Wine's own reg.exe, in the prefix the program under test runs in.
  ProgramResult reg(const std::vector<std::string>& arguments) const {
    const char* wine = std::getenv("TARLOX_WINE");
    std::vector<std::string> all = {"reg"};
    all.insert(all.end(), arguments.begin(), arguments.end());
    return runProgram(wine != nullptr && *wine != '\0' ? wine : "wine", all, folder_);
  }

  std::string folder_;
  bool hadOne_ = false;
  std::string earlier_;
};

class WindowsProxyRunTest : public ProxyRunTest {
 protected:
  void SetUp() override {
    if (!testingWindowsProgram()) GTEST_SKIP() << "runs against the Windows build under Wine";
    ProxyRunTest::SetUp();
  }
};

// With the proxy setting empty the Windows build asks WinHTTP for the
// user's Internet settings: a proxy script or detection first, then the
// static proxy and bypass lists.
TEST_F(WindowsProxyRunTest, ThroughTheProxyOfTheUsersInternetSettings) {
  TestProxy proxy{ProxyScenario{}};
  ASSERT_TRUE(proxy.start());
  const std::string named = "127.0.0.1:" + std::to_string(proxy.port());
  ScriptServer scripts(
      {{"/proxy.pac", "function FindProxyForURL(url, host) { return \"PROXY " + named + "\"; }\n"},
       {"/direct.pac", "function FindProxyForURL(url, host) { return \"DIRECT\"; }\n"}});
  ASSERT_TRUE(scripts.start());
  InternetSettingsInRegistry registry(dir.path());
  const WholeRun direct = directRun();
  const struct {
    const char* what;
    uint32_t flags;
    std::string proxyList;
    std::string bypassList;
    std::string scriptUrl;
    bool throughProxy;
  } cases[] = {
      {"one proxy for every scheme", kDirect | kStaticProxy, named, "", "", true},
      {"an https entry", kDirect | kStaticProxy, "http=127.0.0.1:9;https=" + named, "", "", true},
      {"a bypass list of other hosts", kDirect | kStaticProxy, named, "*.example.com", "", true},
      {"the site in the bypass list", kDirect | kStaticProxy, named, "*.example.com;localhost", "",
       false},
      {"<local> in the bypass list", kDirect | kStaticProxy, named, "<local>", "", false},
      {"the proxy switched off", kDirect, named, "", "", false},
      {"detection finds nothing: the static proxy", kDirect | kStaticProxy | kDetect, named, "", "",
       true},
      {"the script names the proxy", kDirect | kScriptUrl, "", "", scripts.url("/proxy.pac"), true},
      {"the script says DIRECT over the static proxy", kDirect | kStaticProxy | kScriptUrl, named,
       "", scripts.url("/direct.pac"), false},
      {"no script to be had: the static proxy", kDirect | kStaticProxy | kScriptUrl, named, "",
       loopbackUrl(unusedLoopbackPort()) + "/proxy.pac", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(
        registry.set(connectionSettingsHex(c.flags, c.proxyList, c.bypassList, c.scriptUrl)));
    const int tunnelsBefore = proxy.tunnels();
    const int connectionsBefore = proxy.connections();

    WholeRun made = run(freshFolder(), "");

    expectSameRun(made, direct);
    EXPECT_EQ(proxy.tunnels() - tunnelsBefore,
              c.throughProxy ? static_cast<int>(direct.requests.size()) : 0);
    if (!c.throughProxy) {
      EXPECT_EQ(proxy.connections() - connectionsBefore, 0);
    }
  }
  // Once for each run that reached a script, not once for each connection.
  EXPECT_EQ(scripts.served(), 2);
}

TEST_F(WindowsProxyRunTest, AnUnusableProxyInTheInternetSettingsStopsTheRun) {
  InternetSettingsInRegistry registry(dir.path());
  ASSERT_TRUE(registry.set(
      connectionSettingsHex(kDirect | kStaticProxy, "https=socks5://127.0.0.1:1080", "", "")));

  WholeRun stopped = run(freshFolder(), "");

  EXPECT_EQ(stopped.result.exitStatus, 1);
  EXPECT_EQ(stopped.result.standardError, consoleBytes(kBanner));
  EXPECT_EQ(stopped.result.standardOutput,
            consoleBytes(utf8ToShiftJis("Windowsのプロキシ設定が使えません\n")));
  EXPECT_TRUE(stopped.files.empty());
  EXPECT_EQ(site->connections(), 0);
}

// A proxy that refuses the credentials is named with where it came from,
// so that the user mends the right place: the setting, the environment
// (read on POSIX), or the Windows Internet settings (read on Windows).
TEST_F(ProxyRunTest, ARefusingProxyIsNamedWithWhereItCameFrom) {
  ProxyScenario scenario;
  scenario.user = kUser;
  scenario.password = kPassword;
  TestProxy proxy(scenario);
  ASSERT_TRUE(proxy.start());
  const std::string url = std::string("http://") + kUser + ":wrong@127.0.0.1:" +
                          std::to_string(proxy.port());
  std::unique_ptr<InternetSettingsInRegistry> registry;
  if (testingWindowsProgram()) {
    registry = std::make_unique<InternetSettingsInRegistry>(dir.path());
    ASSERT_TRUE(registry->set(connectionSettingsHex(
        kDirect | kStaticProxy, "127.0.0.1:" + std::to_string(proxy.port()), "", "")));
  }
  struct Case {
    const char* origin;
    std::string setting;
    std::vector<std::string> environment;
  };
  std::vector<Case> cases = {{"[Site] proxy", url, {}}};
  if (testingWindowsProgram()) {
    cases.push_back({"Windowsのプロキシ設定", "", {}});
  } else {
    cases.push_back({"https_proxy", "", {"https_proxy=" + url}});
    cases.push_back({"ALL_PROXY", "", {"ALL_PROXY=" + url}});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.origin);
    const std::string folder = freshFolder();
    fs::create_directories(folder);
    writeFile(folder + "/" + primeFile(), "earlier run\r\n");
    const int connectionsBefore = proxy.connections();

    WholeRun made = run(folder, c.setting, c.environment);

    expectRefusedByTheProxy(made, primeFile(), proxy.port(), c.origin);
    EXPECT_EQ(proxy.connections() - connectionsBefore, 2);
    // The password goes to the proxy alone: never to the screen.
    EXPECT_EQ(made.result.standardOutput.find("wrong"), std::string::npos);
  }
}

// --- A proxy that opens no tunnel ----------------------------------------------

// A proxy that cannot be reached or will not open the tunnel, and where it
// came from.
struct UnhelpfulProxyCase {
  const char* name;
  bool listening;          // false: nothing listens at its port
  bool fromTheEnvironment;  // https_proxy; else [Site] proxy
  bool posixOnly;
};

class UnhelpfulProxyTest : public ProxyRunTest,
                           public testing::WithParamInterface<UnhelpfulProxyCase> {};

// Every attempt fails at the proxy: the run says so after its retries,
// naming the proxy's host and port and where it came from, on the screen
// and in the log; the older file stays as it was.
TEST_P(UnhelpfulProxyTest, IsNamedWithWhereItCameFrom) {
  const UnhelpfulProxyCase& c = GetParam();
  if (c.posixOnly && testingWindowsProgram()) GTEST_SKIP() << "the environment is read on POSIX";
  ProxyScenario forbidding;
  forbidding.behaviour = ProxyBehaviour::kStatus;
  forbidding.status = 403;
  TestProxy proxy(forbidding);
  uint16_t port = 0;
  if (c.listening) {
    ASSERT_TRUE(proxy.start());
    port = proxy.port();
  } else {
    port = unusedLoopbackPort();
  }
  const std::string url = loopbackUrl(port);
  const std::string folder = freshFolder();
  fs::create_directories(folder);
  writeFile(folder + "/" + primeFile(), "earlier run\r\n");
  runArguments = {"t"};

  WholeRun made = run(folder, c.fromTheEnvironment ? "" : url,
                      c.fromTheEnvironment ? std::vector<std::string>{"https_proxy=" + url}
                                           : std::vector<std::string>{},
                      "log=" + onDriveZ(dir.file("tarlox.log")) + "\n");

  const std::string origin = c.fromTheEnvironment ? "https_proxy" : "[Site] proxy";
  const std::string named =
      (c.listening ? "プロキシ経由で接続できません（" : "プロキシに接続できません（") +
      std::string("127.0.0.1:") + std::to_string(port) + "、" + origin + "）";
  const std::string failed = utf8ToShiftJis("接続失敗\n");
  std::string said = failed + utf8ToShiftJis("10秒待機") + failed;
  for (int attempt = 3; attempt <= 10; ++attempt) said += utf8ToShiftJis("1秒待機") + failed;
  // Nothing was begun, so nothing is said of the file.
  said += utf8ToShiftJis("取得不能\n") + utf8ToShiftJis(named + "\n");
  EXPECT_EQ(made.result.exitStatus, 1);
  EXPECT_EQ(made.result.standardError,
            consoleBytes(kBanner + kHeading + utf8ToShiftJis("プライムend\n")));
  EXPECT_EQ(made.result.standardOutput, consoleBytes(said));
  EXPECT_EQ(made.files, (std::map<std::string, std::string>{{primeFile(), "earlier run\r\n"}}));
  EXPECT_TRUE(made.requests.empty());
  EXPECT_EQ(masked(readFile(dir.file("tarlox.log"))),
            maskedLogBlock("t", "今週", {utf8ToShiftJis("プライム: " + named)}, 1));
}

const UnhelpfulProxyCase kUnhelpfulProxies[] = {
    {"ForbiddingInTheSettings", true, false, false},
    {"ForbiddingFromTheEnvironment", true, true, true},
    {"NotListeningInTheSettings", false, false, false},
    {"NotListeningFromTheEnvironment", false, true, true},
};

INSTANTIATE_TEST_SUITE_P(Proxies, UnhelpfulProxyTest, testing::ValuesIn(kUnhelpfulProxies),
                         [](const testing::TestParamInfo<UnhelpfulProxyCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
