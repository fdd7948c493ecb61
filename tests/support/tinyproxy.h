// Debian's tinyproxy (/usr/bin/tinyproxy), started by a test in the
// foreground with a configuration of its own in a throwaway folder: a proxy
// the tests did not write, so that whole runs through it show the program
// speaks to proxies as they are, not only to the tests' own TestProxy.
// POSIX only (tinyproxy_posix.cc).
#ifndef TARLOX_TESTS_SUPPORT_TINYPROXY_H_
#define TARLOX_TESTS_SUPPORT_TINYPROXY_H_

#include <cstdint>
#include <string>

#include "support/temp_dir.h"

inline constexpr char kTinyproxyProgram[] = "/usr/bin/tinyproxy";

struct TinyproxyOptions {
  // The only port a CONNECT may reach: the test site's.
  uint16_t connectPort = 0;
  // Not empty: tinyproxy asks for these (Basic). Its configuration takes
  // letters, digits, '-', '_' and '.' only.
  std::string user;
  std::string password;
};

class Tinyproxy {
 public:
  explicit Tinyproxy(TinyproxyOptions options);
  ~Tinyproxy();  // stops it
  Tinyproxy(const Tinyproxy&) = delete;
  Tinyproxy& operator=(const Tinyproxy&) = delete;

  // Starts it on a free port of 127.0.0.1 and waits until it accepts
  // connections. Empty when it does; else what went wrong, with what
  // tinyproxy said (never the credentials).
  std::string start();
  void stop();

  uint16_t port() const { return port_; }
  // From its log so far: the CONNECT requests it read (those it refused
  // included), and the tunnels it opened to the site.
  int connectRequests() const;
  int tunnels() const;

 private:
  int countInLog(const std::string& marker) const;

  TinyproxyOptions options_;
  TempDir dir_;
  int pid_ = -1;
  uint16_t port_ = 0;
};

#endif  // TARLOX_TESTS_SUPPORT_TINYPROXY_H_
