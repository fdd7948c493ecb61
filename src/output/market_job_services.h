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
  // tests need not wait.
  QuoteSiteServices(const QuoteSite& site, const Pacing& pacing,
                    void (*sleeper)(uint32_t milliseconds) = platform::sleepMilliseconds)
      : site_(site), pacing_(pacing), sleeper_(sleeper) {}
  LocalDate today() override;
  std::unique_ptr<PageSource> openSource() override;

 private:
  QuoteSite site_;
  Pacing pacing_;
  void (*sleeper_)(uint32_t milliseconds);
};

#endif  // TARLOX_OUTPUT_MARKET_JOB_SERVICES_H_
