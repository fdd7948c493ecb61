#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <utility>

#include "support/test_proxy.h"
#include "support/tinyproxy.h"

namespace {

constexpr int kStartAttempts = 5;
constexpr auto kStartLimit = std::chrono::seconds(10);
constexpr auto kStopLimit = std::chrono::seconds(5);
constexpr auto kPollInterval = std::chrono::milliseconds(20);

bool acceptsOn(uint16_t port) {
  int probe = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (probe < 0) return false;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bool connected = connect(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  close(probe);
  return connected;
}

int countOf(const std::string& text, const std::string& marker) {
  int count = 0;
  for (size_t at = text.find(marker); at != std::string::npos;
       at = text.find(marker, at + marker.size())) {
    ++count;
  }
  return count;
}

}  // namespace

Tinyproxy::Tinyproxy(TinyproxyOptions options) : options_(std::move(options)) {}

Tinyproxy::~Tinyproxy() { stop(); }

std::string Tinyproxy::start() {
  if (access(kTinyproxyProgram, X_OK) != 0) {
    return std::string(kTinyproxyProgram) +
           " is missing: scripts/setup installs it (the Debian package tinyproxy)";
  }
  const std::string configuration = dir_.file("tinyproxy.conf");
  const std::string log = dir_.file("tinyproxy.log");
  const std::string output = dir_.file("output");
  std::string why;
  // The free port is found before tinyproxy binds it, so another program
  // may take it in between: tinyproxy then ends at once, and another port
  // is tried.
  for (int attempt = 0; attempt < kStartAttempts; ++attempt) {
    port_ = loopbackPortToListenOn();
    // No User or Group: it runs as whoever runs the tests, root included
    // (it only warns). A short Timeout, so that a tunnel the program left
    // open cannot hold tinyproxy past the test.
    std::string text = "Port " + std::to_string(port_) +
                       "\nListen 127.0.0.1\nAllow 127.0.0.1\nConnectPort " +
                       std::to_string(options_.connectPort) +
                       "\nTimeout 10\nMaxClients 16\nLogLevel Info\nLogFile \"" + log + "\"\n";
    if (!options_.user.empty()) {
      text += "BasicAuth " + options_.user + " " + options_.password + "\n";
    }
    dir_.write("tinyproxy.conf", text);
    std::remove(log.c_str());

    pid_t child = fork();
    if (child < 0) return "fork failed";
    if (child == 0) {
#ifdef __linux__
      // A test program that is killed takes its proxy with it.
      prctl(PR_SET_PDEATHSIG, SIGTERM);
#endif
      int in = open("/dev/null", O_RDONLY);
      int out = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (in < 0 || out < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(out, 2) < 0) _exit(127);
      execl(kTinyproxyProgram, "tinyproxy", "-d", "-c", configuration.c_str(),
            static_cast<char*>(nullptr));
      _exit(127);
    }
    pid_ = child;

    const auto limit = std::chrono::steady_clock::now() + kStartLimit;
    for (;;) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        why = "tinyproxy ended as it started: " + readFile(output) + readFile(log);
        break;
      }
      // It says so once it listens; the connection shows that the port is
      // its own.
      if (readFile(log).find("Accepting connections") != std::string::npos && acceptsOn(port_)) {
        return "";
      }
      if (std::chrono::steady_clock::now() > limit) {
        stop();
        return "tinyproxy did not accept connections within 10 seconds: " + readFile(output) +
               readFile(log);
      }
      std::this_thread::sleep_for(kPollInterval);
    }
  }
  return why;
}

void Tinyproxy::stop() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  const auto limit = std::chrono::steady_clock::now() + kStopLimit;
  int status = 0;
  while (waitpid(pid_, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > limit) {
      kill(pid_, SIGKILL);
      waitpid(pid_, &status, 0);
      break;
    }
    std::this_thread::sleep_for(kPollInterval);
  }
  pid_ = -1;
}

int Tinyproxy::countInLog(const std::string& marker) const {
  return countOf(readFile(dir_.file("tinyproxy.log")), marker);
}

// "Request (file descriptor 5): CONNECT localhost:40123 HTTP/1.1", logged as
// soon as the request line is read, before any answer.
int Tinyproxy::connectRequests() const { return countInLog("): CONNECT "); }

// "Established connection to host "localhost" using file descriptor 6.",
// logged before the 200 goes back.
int Tinyproxy::tunnels() const { return countInLog("Established connection to host "); }
