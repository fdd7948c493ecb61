// The market job: fetches one selected market's weekly pages one after
// another and writes their rows to the market's output file, with a
// progress line on the console.
#ifndef TARLOX_OUTPUT_MARKET_JOB_H_
#define TARLOX_OUTPUT_MARKET_JOB_H_

#include <cstdint>
#include <vector>

#include "parse/quote_row.h"

// Site code of the scanner selection, which writes markets 11 and 12 into
// one DAT file.
constexpr int32_t kScannerSiteCode = 99;
constexpr int32_t kScannerFirstSiteCode = 11;
constexpr int32_t kScannerSecondSiteCode = 12;

struct LocalDate {
  int32_t year;   // four digits
  int32_t month;  // 1-12
  int32_t day;    // 1-31
};

// What a job takes from outside: today's date and a source of weekly pages.
// The real services read the local clock and talk to the quote site; tests
// put fakes in their place. `context` is handed back to today and
// openSource; the source that openSource returns is handed to the others.
struct JobServices {
  void* context;
  LocalDate (*today)(void* context);
  // Null when the source cannot be created.
  void* (*openSource)(void* context, const char* hostName);
  // 0 when the source was created but cannot be used (start-up or name
  // look-up failed).
  int32_t (*sourceReady)(void* source);
  // As QuoteClient::fetchWeekPage.
  int32_t (*fetch)(void* source, int32_t siteCode, int32_t page, int32_t previousWeek,
                   int32_t* month, int32_t* day, int32_t* rowCount, std::vector<QuoteRow>& rows);
  // Tears the source down and releases it.
  void (*closeSource)(void* source);
};

// Runs the job for `marketTable` row `marketIndex` against the quote site
// named in `settings`, writing into `settings.outputFolder`.
void runMarketJob(int32_t marketIndex, int32_t siteCode, int32_t fileSuffix, int32_t previousWeek);

// The same job with the given services.
void runMarketJobWith(const JobServices& services, int32_t marketIndex, int32_t siteCode,
                      int32_t fileSuffix, int32_t previousWeek);

// The year in the file's name: a week in the second half of the year seen
// from the first half of the next one belongs to last year.
int32_t fileYearFor(const LocalDate& today, int32_t weekMonth);

#endif  // TARLOX_OUTPUT_MARKET_JOB_H_
