// The market job's real services: the local clock, and one client of the
// quote site per job.
#ifndef TARLOX_OUTPUT_MARKET_JOB_SERVICES_H_
#define TARLOX_OUTPUT_MARKET_JOB_SERVICES_H_

#include <memory>

#include "net/quote_client.h"
#include "output/market_job.h"

class QuoteSiteServices : public JobServices {
 public:
  QuoteSiteServices(const QuoteSite& site, const Pacing& pacing) : site_(site), pacing_(pacing) {}
  LocalDate today() override;
  std::unique_ptr<PageSource> openSource() override;

 private:
  QuoteSite site_;
  Pacing pacing_;
};

#endif  // TARLOX_OUTPUT_MARKET_JOB_SERVICES_H_
