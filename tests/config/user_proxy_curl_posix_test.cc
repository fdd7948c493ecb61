// Holds proxyFromEnvironment to Debian 12's curl itself rather than to what
// we believe curl does: for each environment of a table, curl is started
// with exactly that environment against a site on loopback, with the proxy
// variables naming a recording proxy, and where its connection went (the
// proxy or the site) is what our reading must choose too.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "config/proxy_setting.h"
#include "config/user_proxy.h"
#include "support/loopback.h"
#include "support/test_proxy.h"

namespace {

constexpr char kCurl[] = "/usr/bin/curl";

// A site that takes every connection and closes it at once: curl, which
// then fails its TLS handshake, returns without waiting out a timeout. It
// listens on 127.0.0.1 and on ::1 at the same port, so that an IPv6 site
// has the same URL but for its address.
class ClosingSite {
 public:
  ClosingSite() = default;
  ~ClosingSite() { stop(); }
  ClosingSite(const ClosingSite&) = delete;
  ClosingSite& operator=(const ClosingSite&) = delete;

  // False when it cannot listen; without `ipv6` on 127.0.0.1 alone.
  bool start(bool ipv6) {
    // The port that 127.0.0.1 gets may be taken on ::1: another one then.
    for (int attempt = 0; attempt < 20 && listeners_[0] == platform::kInvalidSocket; ++attempt) {
      TestSocket v4 = openBoundTo("127.0.0.1", 0, SOCK_STREAM, &port_);
      if (v4 == platform::kInvalidSocket) return false;
      if (ipv6) {
        uint16_t same = 0;
        listeners_[1] = openBoundTo("::1", port_, SOCK_STREAM, &same);
        if (listeners_[1] == platform::kInvalidSocket) {
          platform::closeSocket(v4);
          continue;
        }
      }
      listeners_[0] = v4;
    }
    signal_ = openSignal();
    if (listeners_[0] == platform::kInvalidSocket || signal_ == platform::kInvalidSocket) {
      return false;
    }
    thread_ = std::thread([this] { serve(); });
    return true;
  }

  void stop() {
    if (thread_.joinable()) {
      raiseSignal(signal_);
      thread_.join();
    }
    closeIfOpen(&listeners_[0]);
    closeIfOpen(&listeners_[1]);
    closeIfOpen(&signal_);
  }

  uint16_t port() const { return port_; }
  int connections() const { return connections_.load(); }

 private:
  void serve() {
    for (;;) {
      const TestSocket waiting[3] = {signal_, listeners_[0], listeners_[1]};
      int readable = waitReadable(waiting, 3, -1);
      if (readable < 0 || (readable & 1) != 0) return;
      for (int i = 0; i < 2; ++i) {
        if ((readable & (2 << i)) == 0) continue;
        TestSocket connection = acceptTestConnection(listeners_[i]);
        if (connection == platform::kInvalidSocket) continue;
        // Counted before the close: curl cannot be done before it.
        connections_.fetch_add(1);
        platform::closeSocket(connection);
      }
    }
  }

  TestSocket listeners_[2] = {platform::kInvalidSocket, platform::kInvalidSocket};
  TestSocket signal_ = platform::kInvalidSocket;
  uint16_t port_ = 0;
  std::thread thread_;
  std::atomic<int> connections_{0};
};

enum class Route {
  kDirect,  // to the site
  kProxy,   // a CONNECT to the proxy
  kNone,    // neither: curl refused the settings; for us, a proxy value
            // parseProxyUrl refuses (the run stops with a message)
};

const char* routeName(Route route) {
  switch (route) {
    case Route::kDirect:
      return "direct";
    case Route::kProxy:
      return "proxy";
    case Route::kNone:
      return "neither";
  }
  return "?";
}

// `text` with every "{proxy}" made the proxy's address and port and every
// "{port}" the site's port.
std::string filledIn(std::string text, const std::string& proxy, const std::string& port) {
  const std::pair<const char*, const std::string*> holes[] = {{"{proxy}", &proxy},
                                                              {"{port}", &port}};
  for (const auto& [hole, value] : holes) {
    for (size_t at = text.find(hole); at != std::string::npos; at = text.find(hole, at)) {
      text.replace(at, std::strlen(hole), *value);
      at += value->size();
    }
  }
  return text;
}

bool isAddress(const std::string& host) {
  unsigned char bytes[16];
  return inet_pton(AF_INET, host.c_str(), bytes) == 1 ||
         inet_pton(AF_INET6, host.c_str(), bytes) == 1;
}

// Runs curl for https://`host`:`port`/ with `environment` alone (no PATH,
// no HOME, nothing of the tests' own) and no configuration file. A name is
// pinned to 127.0.0.1 with --resolve, so that no resolver is asked and a
// no_proxy entry is all that can tell the name from its address.
void runCurl(const std::string& host, uint16_t port, const std::vector<std::string>& environment) {
  const std::string portText = std::to_string(port);
  const bool ipv6 = host.find(':') != std::string::npos;
  std::vector<std::string> arguments = {kCurl, "-q", "-s", "-o", "/dev/null", "--max-time", "5"};
  if (!isAddress(host)) {
    arguments.push_back("--resolve");
    arguments.push_back(host + ":" + portText + ":127.0.0.1");
  }
  arguments.push_back("https://" + (ipv6 ? "[" + host + "]" : host) + ":" + portText + "/");
  // Made before the fork: a child of a process with threads may only make
  // the calls that are safe in a signal handler.
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  std::vector<std::string> variables = environment;
  std::vector<char*> envp;
  for (std::string& variable : variables) envp.push_back(variable.data());
  envp.push_back(nullptr);

  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    int null = open("/dev/null", O_RDWR);
    if (null < 0 || dup2(null, 0) < 0 || dup2(null, 1) < 0 || dup2(null, 2) < 0) _exit(127);
    execve(kCurl, argv.data(), envp.data());
    _exit(127);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_NE(WEXITSTATUS(status), 127) << "curl did not start";
}

// Our choice for the same environment, as chooseProxy makes it: no value is
// a direct connection; a value must then name the recording proxy.
Route ourRoute(const std::string& host, uint16_t port, const std::vector<std::string>& environment,
               uint16_t proxyPort) {
  auto lookUp = [&](const char* name) -> const char* {
    const size_t length = std::strlen(name);
    for (const std::string& variable : environment) {
      if (variable.compare(0, length, name) == 0 && variable.size() > length &&
          variable[length] == '=') {
        return variable.c_str() + length + 1;
      }
    }
    return nullptr;
  };
  UserProxy proxy = proxyFromEnvironment(host.c_str(), port, lookUp);
  if (proxy.value.empty()) return Route::kDirect;
  ProxyServer server;
  if (parseProxyUrl(proxy.value.c_str(), &server) != 0) return Route::kNone;
  EXPECT_EQ(server.host, "127.0.0.1");
  EXPECT_EQ(server.port, proxyPort);
  return Route::kProxy;
}

struct Row {
  const char* site;
  // "NAME=value" each; "{proxy}" is the recording proxy, "{port}" the
  // site's port.
  std::vector<const char*> environment;
  Route curl;  // what Debian 12's curl does
  // Where we differ on purpose, our answer (user_proxy.h says why);
  // otherwise the same as curl's.
  Route ours;
};

// Rows where we go our own way; the rest hold curl's answer twice.
Row same(const char* site, std::vector<const char*> environment, Route route) {
  return {site, std::move(environment), route, route};
}
Row differs(const char* site, std::vector<const char*> environment, Route curl, Route ours) {
  return {site, std::move(environment), curl, ours};
}

TEST(UserProxyCurlTest, TheEnvironmentIsReadAsCurlReadsIt) {
  if (access(kCurl, X_OK) != 0) GTEST_SKIP() << kCurl << " is not installed (scripts/setup)";
  const bool ipv6 = loopbackIpv6Available();
  ClosingSite site;
  ASSERT_TRUE(site.start(ipv6));
  ProxyScenario scenario;
  scenario.behaviour = ProxyBehaviour::kStatus;
  scenario.status = 403;
  TestProxy proxy(scenario);
  ASSERT_TRUE(proxy.start());
  const std::string proxyAddress = "127.0.0.1:" + std::to_string(proxy.port());
  const std::string sitePort = std::to_string(site.port());

  constexpr Route kDirect = Route::kDirect;
  constexpr Route kProxy = Route::kProxy;
  constexpr Route kNone = Route::kNone;
  constexpr const char* kHttps = "https_proxy=http://{proxy}";
  const Row rows[] = {
      // Which variable names the proxy.
      same("127.0.0.1", {}, kDirect),
      same("127.0.0.1", {kHttps}, kProxy),
      same("127.0.0.1", {"HTTPS_PROXY=http://{proxy}"}, kProxy),
      same("127.0.0.1", {"all_proxy=http://{proxy}"}, kProxy),
      same("127.0.0.1", {"ALL_PROXY={proxy}"}, kProxy),
      same("127.0.0.1", {"https_proxy=", "ALL_PROXY=http://{proxy}"}, kProxy),
      same("127.0.0.1", {"http_proxy=http://{proxy}", "HTTP_PROXY=http://{proxy}"}, kDirect),
      // A path, query or fragment after the proxy's port is ignored; a
      // blank is refused.
      same("127.0.0.1", {"https_proxy=http://{proxy}/proxy/"}, kProxy),
      same("127.0.0.1", {"https_proxy={proxy}/proxy/"}, kProxy),
      same("127.0.0.1", {"all_proxy=http://{proxy}?x"}, kProxy),
      same("127.0.0.1", {"https_proxy=http://{proxy}/#x"}, kProxy),
      same("127.0.0.1", {"https_proxy=http://{proxy}/a b"}, kNone),
      // no_proxy, then NO_PROXY; an empty no_proxy leaves NO_PROXY in force.
      same("127.0.0.1", {kHttps, "no_proxy=127.0.0.1"}, kDirect),
      same("127.0.0.1", {kHttps, "NO_PROXY=127.0.0.1"}, kDirect),
      same("127.0.0.1", {kHttps, "no_proxy=localhost", "NO_PROXY=127.0.0.1"}, kProxy),
      same("127.0.0.1", {kHttps, "no_proxy=", "NO_PROXY=127.0.0.1"}, kDirect),
      same("127.0.0.1", {"all_proxy=http://{proxy}", "no_proxy=127.0.0.1"}, kDirect),
      // Names: the name and the names under it.
      same("localhost", {kHttps, "no_proxy=localhost"}, kDirect),
      same("quotes.example", {kHttps, "no_proxy=quotes.example"}, kDirect),
      same("quotes.example", {kHttps, "no_proxy=.quotes.example"}, kDirect),
      same("www.quotes.example", {kHttps, "no_proxy=quotes.example"}, kDirect),
      same("www.quotes.example", {kHttps, "no_proxy=.quotes.example"}, kDirect),
      same("quotes.example", {kHttps, "no_proxy=example"}, kDirect),
      same("badquotes.example", {kHttps, "no_proxy=quotes.example"}, kProxy),
      same("quotes.example", {kHttps, "no_proxy=www.quotes.example"}, kProxy),
      same("quotes.example", {kHttps, "no_proxy=QUOTES.Example"}, kDirect),
      same("quotes.example", {kHttps, "no_proxy=quotes.example."}, kDirect),
      same("quotes.example", {kHttps, "no_proxy=..quotes.example"}, kProxy),
      same("quotes.example", {kHttps, "no_proxy=*.example"}, kProxy),
      same("quotes.example", {kHttps, "no_proxy=quotes.*"}, kProxy),
      // Separators: commas, spaces and tabs; empty entries skipped.
      same("localhost", {kHttps, "no_proxy=foo.example localhost"}, kDirect),
      same("quotes.example", {kHttps, "no_proxy=other.example\tquotes.example"}, kDirect),
      same("quotes.example", {kHttps, "no_proxy=other.example , quotes.example"}, kDirect),
      same("quotes.example", {kHttps, "no_proxy=,,quotes.example,,"}, kDirect),
      same("quotes.example", {kHttps, "no_proxy= , ,"}, kProxy),
      same("quotes.example", {kHttps, "no_proxy=quo tes.example"}, kProxy),
      // "*": the whole value only.
      same("localhost", {kHttps, "no_proxy=*"}, kDirect),
      same("::1", {kHttps, "NO_PROXY=*"}, kDirect),
      same("localhost", {kHttps, "no_proxy=example.com,*"}, kProxy),
      same("localhost", {kHttps, "no_proxy= *"}, kProxy),
      same("localhost", {kHttps, "no_proxy=* "}, kProxy),
      same("localhost", {kHttps, "no_proxy=*,"}, kProxy),
      same("localhost", {kHttps, "no_proxy=**"}, kProxy),
      // IPv4 addresses and ranges, never a name.
      same("127.0.0.1", {kHttps, "no_proxy=127.0.0.0/8"}, kDirect),
      same("127.0.0.1", {kHttps, "no_proxy=127.0.0.1/32"}, kDirect),
      same("127.0.0.1", {kHttps, "no_proxy=127.0.0.2/30"}, kDirect),
      same("127.0.0.1", {kHttps, "no_proxy=127.0.0.2/31"}, kProxy),
      same("127.0.0.1", {kHttps, "no_proxy=10.0.0.0/8"}, kProxy),
      same("127.0.0.1", {kHttps, "no_proxy=127.0.0.1/33"}, kProxy),
      same("127.0.0.1", {kHttps, "no_proxy=127.0.0.1/"}, kDirect),
      same("127.0.0.1", {kHttps, "no_proxy=127.0.0.1."}, kProxy),
      same("127.0.0.1", {kHttps, "no_proxy=[127.0.0.1]"}, kProxy),
      same("127.0.0.1", {kHttps, "no_proxy=localhost"}, kProxy),
      same("localhost", {kHttps, "no_proxy=127.0.0.1"}, kProxy),
      same("localhost", {kHttps, "no_proxy=127.0.0.0/8"}, kProxy),
      same("localhost", {kHttps, "no_proxy=localhost/8"}, kProxy),
      differs("127.0.0.1", {kHttps, "no_proxy=0.0.0.0/0"}, kProxy, kDirect),
      // IPv6 addresses: curl compares them as text.
      same("::1", {kHttps, "no_proxy=::1"}, kDirect),
      same("::1", {kHttps, "no_proxy=localhost,127.0.0.1"}, kProxy),
      same("::1", {kHttps, "no_proxy=fe80::/10"}, kProxy),
      differs("::1", {kHttps, "no_proxy=[::1]"}, kProxy, kDirect),
      differs("::1", {kHttps, "no_proxy=0:0:0:0:0:0:0:1"}, kProxy, kDirect),
      differs("::1", {kHttps, "no_proxy=::/0"}, kProxy, kDirect),
      differs("::1", {kHttps, "no_proxy=::1/128"}, kProxy, kDirect),
      // Ports: curl matches no entry with one; we match that port.
      same("localhost", {kHttps, "no_proxy=localhost:1"}, kProxy),
      same("localhost", {kHttps, "no_proxy=localhost:"}, kProxy),
      same("::1", {kHttps, "no_proxy=[::1]:1"}, kProxy),
      differs("localhost", {kHttps, "no_proxy=localhost:{port}"}, kProxy, kDirect),
      differs("127.0.0.1", {kHttps, "no_proxy=127.0.0.1:{port}"}, kProxy, kDirect),
      differs("::1", {kHttps, "no_proxy=[::1]:{port}"}, kProxy, kDirect),
  };

  int skipped = 0;
  for (const Row& row : rows) {
    const std::string host = row.site;
    std::vector<std::string> environment;
    std::string shown;
    for (const char* variable : row.environment) {
      environment.push_back(filledIn(variable, proxyAddress, sitePort));
      shown += " \"" + environment.back() + "\"";
    }
    SCOPED_TRACE(host + ":" + sitePort + " with" + (shown.empty() ? " nothing" : shown));
    if (host.find(':') != std::string::npos && !ipv6) {
      ++skipped;
      continue;
    }
    const size_t connectsBefore = proxy.requests().size();
    const int directBefore = site.connections();
    ASSERT_NO_FATAL_FAILURE(runCurl(host, site.port(), environment));
    const std::vector<std::string> connects = proxy.requests();
    Route curl = Route::kNone;
    if (connects.size() > connectsBefore) {
      curl = Route::kProxy;
      const std::string target = host.find(':') != std::string::npos ? "[" + host + "]" : host;
      EXPECT_EQ(connects.back().rfind("CONNECT " + target + ":" + sitePort + " ", 0), 0u)
          << connects.back();
    } else if (site.connections() > directBefore) {
      curl = Route::kDirect;
    }
    EXPECT_STREQ(routeName(curl), routeName(row.curl)) << "curl";
    EXPECT_STREQ(routeName(ourRoute(host, site.port(), environment, proxy.port())),
                 routeName(row.ours))
        << "ours";
  }
  if (skipped > 0) std::printf("(%d IPv6 rows skipped: no ::1 here)\n", skipped);
}

}  // namespace
