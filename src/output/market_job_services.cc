// The market job's real services: the local clock and the quote site's
// client. Kept apart from the job's logic so that its tests link without
// the network code.
#include <ctime>
#include <new>

#include "net/quote_client.h"
#include "output/market_job.h"

namespace {

LocalDate localToday(void* /*context*/) {
  time_t now = time(nullptr);
  // The program has one thread, so localtime's shared result is safe.
  const tm* local = localtime(&now);
  if (local == nullptr) return LocalDate{1970, 1, 1};
  return LocalDate{local->tm_year + 1900, local->tm_mon + 1, local->tm_mday};
}

void* openClient(void* /*context*/, const char* hostName) {
  return new (std::nothrow) QuoteClient(hostName);
}

int32_t clientReady(void* source) { return static_cast<QuoteClient*>(source)->ready; }

int32_t fetchFromClient(void* source, int32_t siteCode, int32_t page, int32_t previousWeek,
                        int32_t* month, int32_t* day, int32_t* rowCount,
                        std::vector<QuoteRow>& rows) {
  return static_cast<QuoteClient*>(source)->fetchWeekPage(siteCode, page, previousWeek, month, day,
                                                          rowCount, rows);
}

void closeClient(void* source) {
  QuoteClient* client = static_cast<QuoteClient*>(source);
  client->teardown();
  delete client;
}

}  // namespace

void runMarketJob(int32_t marketIndex, int32_t siteCode, int32_t fileSuffix, int32_t previousWeek) {
  const JobServices services{nullptr,     localToday,      openClient,
                             clientReady, fetchFromClient, closeClient};
  runMarketJobWith(services, marketIndex, siteCode, fileSuffix, previousWeek);
}
