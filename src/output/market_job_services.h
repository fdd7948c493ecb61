// The market job's real services: the local clock, and one client of the
// quote site per job.
#ifndef TARLOX_OUTPUT_MARKET_JOB_SERVICES_H_
#define TARLOX_OUTPUT_MARKET_JOB_SERVICES_H_

#include <cstdint>
#include <memory>

#include "net/quote_client.h"
#include "output/market_job.h"
#include "platform/platform.h"

class QuoteSiteServices : public JobServices {
 public:
  // Every pause and wait of the clients goes through `sleeper`, so that
  // tests need not wait. Every client connects with the run's
  // `tlsContext` (see makeSiteTlsContext), which must outlive the
  // services; without one each client makes its own.
  QuoteSiteServices(const QuoteSite& site, const Pacing& pacing,
                    void (*sleeper)(uint32_t milliseconds) = platform::sleepMilliseconds,
                    ssl_ctx_st* tlsContext = nullptr)
      : site_(site), pacing_(pacing), sleeper_(sleeper), tlsContext_(tlsContext) {}
  ~QuoteSiteServices() override;
  QuoteSiteServices(const QuoteSiteServices&) = delete;
  QuoteSiteServices& operator=(const QuoteSiteServices&) = delete;
  LocalDate today() override;
  std::unique_ptr<PageSource> openSource() override;

 private:
  QuoteSite site_;
  Pacing pacing_;
  void (*sleeper_)(uint32_t milliseconds);
  ssl_ctx_st* tlsContext_;
  // What the last market's client left for the next one (see ClientLegacy).
  ClientLegacy legacy_;
};

#endif  // TARLOX_OUTPUT_MARKET_JOB_SERVICES_H_
