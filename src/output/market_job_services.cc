// Kept apart from the job's logic so that its tests link without the
// network code.
#include "output/market_job_services.h"

#include <ctime>
#include <new>

namespace {

// The quote client as a page source; the client itself stays a plain class.
class ClientSource : public PageSource {
 public:
  ClientSource(const QuoteSite& site, const Pacing& pacing, void (*sleeper)(uint32_t),
               ssl_ctx_st* tlsContext, ClientLegacy* legacy)
      : client_(site, pacing, allocateAnswerBuffer, tlsContext, legacy), legacy_(legacy) {
    client_.sleeper = sleeper;
  }
  ~ClientSource() override {
    if (legacy_ != nullptr) client_.handOver(legacy_);
    client_.teardown();
  }
  bool ready() const override { return client_.ready != 0; }
  SourceFailure failure() const override {
    if (client_.hostNotFound != 0) return SourceFailure::kHostNotFound;
    if (client_.caFileUnreadable != 0) return SourceFailure::kCaFileUnreadable;
    // Only ever set by the last attempt: a fetch that gave up for another
    // reason had no certificate rejected on its way.
    if (client_.certificateRejected != 0) return SourceFailure::kCertificateRejected;
    if (client_.proxyAuthFailed != 0) return SourceFailure::kProxyAuthFailed;
    if (client_.neverConnected != 0) {
      // Through a proxy, the step the last attempt failed at says whose
      // fault it was: a handshake that failed is the site's.
      if (!client_.site.proxy.host.empty()) {
        if (client_.connectFailedAt == AttemptStep::kConnect) {
          return SourceFailure::kProxyUnreachable;
        }
        if (client_.connectFailedAt == AttemptStep::kTunnel) return SourceFailure::kProxyRefused;
      }
      return SourceFailure::kUnreachable;
    }
    return SourceFailure::kNone;
  }
  SourceFailurePlace failurePlace() const override {
    if (client_.caFileUnreadable != 0) return {client_.site.caFile, ""};
    const SourceFailure failed = failure();
    if (failed == SourceFailure::kProxyAuthFailed || failed == SourceFailure::kProxyUnreachable ||
        failed == SourceFailure::kProxyRefused) {
      const ProxyServer& proxy = client_.site.proxy;
      return {hostAndPort(proxy.host, proxy.port), proxy.origin};
    }
    return {};
  }
  int32_t fetchWeekPage(int32_t siteCode, int32_t page, int32_t previousWeek, int32_t* month,
                        int32_t* day, int32_t* rowCount, std::vector<QuoteRow>& rows) override {
    return client_.fetchWeekPage(siteCode, page, previousWeek, month, day, rowCount, rows);
  }
  void waitBeforeRetry() override { client_.waitBeforeRetry(); }

 private:
  QuoteClient client_;
  ClientLegacy* legacy_;
};

}  // namespace

QuoteSiteServices::~QuoteSiteServices() { releaseClientLegacy(&legacy_); }

LocalDate QuoteSiteServices::today() {
  time_t now = time(nullptr);
  // The program has one thread, so localtime's shared result is safe.
  const tm* local = localtime(&now);
  if (local == nullptr) return LocalDate{1970, 1, 1};
  return LocalDate{local->tm_year + 1900, local->tm_mon + 1, local->tm_mday};
}

std::unique_ptr<PageSource> QuoteSiteServices::openSource() {
  // The markets of a run share the run's context, so a session of one is
  // good for the next; without it each client keeps to itself.
  ClientLegacy* legacy = tlsContext_ != nullptr ? &legacy_ : nullptr;
  return std::unique_ptr<PageSource>(
      new (std::nothrow) ClientSource(site_, pacing_, sleeper_, tlsContext_, legacy));
}
