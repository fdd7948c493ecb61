// Helpers for tests that run the client against the local test quote site.
#ifndef TARLOX_TESTS_NET_LOCAL_SITE_H_
#define TARLOX_TESTS_NET_LOCAL_SITE_H_

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "net/quote_client.h"
#include "support/shared_certificates.h"
#include "support/test_site.h"

// Every pause and wait of a client, in order, instead of sleeping.
inline std::vector<uint32_t>& recordedSleeps() {
  static std::vector<uint32_t> sleeps;
  return sleeps;
}

inline void recordSleep(uint32_t milliseconds) { recordedSleeps().push_back(milliseconds); }

// --- Fault tables ------------------------------------------------------------

// The site of the running case that refuses connections, if any: the
// sleeper below lets it listen again while the client waits to try again.
inline TestSite*& refusingSite() {
  static TestSite* site = nullptr;
  return site;
}

inline void sleepAndListenAgain(uint32_t milliseconds) {
  recordSleep(milliseconds);
  if (refusingSite() != nullptr) refusingSite()->listenAgain();
}

inline PageFault pageFault(int page, FaultKind kind, long long bytes = 0, int status = 503,
                           int intervalMs = 1000) {
  PageFault fault;
  fault.page = page;
  fault.kind = kind;
  fault.bytes = bytes;
  fault.status = status;
  fault.intervalMs = intervalMs;
  return fault;
}

// A parameterized case's name: the letters and digits of its description.
inline std::string caseName(const char* what) {
  std::string name;
  for (const char* p = what; *p != '\0'; ++p) {
    if ((*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z') || (*p >= '0' && *p <= '9')) {
      name += *p;
    }
  }
  return name;
}

// The site and pacing that a test's clients are made with; a test changes
// them before it makes its client.
inline QuoteSite& localSite() {
  static QuoteSite site;
  return site;
}

inline Pacing& localPacing() {
  static Pacing pacing;
  return pacing;
}

// The local site reached under another name.
inline QuoteSite localSiteAs(const char* host) {
  QuoteSite site = localSite();
  site.host = host;
  return site;
}

// Default pacing, and a site on `port` of this machine that the test root
// vouches for.
inline void useLocalSite(uint16_t port, const std::string& caFile) {
  localSite() = QuoteSite{};
  localSite().host = "localhost";
  localSite().port = port;
  localSite().caFile = caFile;
  localSite().timeoutMs = 10000;
  localPacing() = Pacing{};
  recordedSleeps().clear();
}

// A site with the valid localhost certificate, started, and the settings
// pointed at it.
inline bool startLocalSite(TestSite& site) {
  const TestCertificates& certificates = sharedTestCertificates();
  if (!site.start(certificates.localhostCert, certificates.localhostKey)) return false;
  useLocalSite(site.port(), certificates.rootCert);
  return true;
}

#endif  // TARLOX_TESTS_NET_LOCAL_SITE_H_
