// The market job: fetches one selected market's weekly pages one after
// another and writes their rows to the market's output file, with a
// progress line on the console.
//
// Module output: the market job and its two file writers. It may include
// net, parse, config and platform; its inputs come in as arguments.
#ifndef TARLOX_OUTPUT_MARKET_JOB_H_
#define TARLOX_OUTPUT_MARKET_JOB_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "config/market_table.h"
#include "net/fetch_result.h"
#include "output/week_date.h"
#include "parse/quote_row.h"
#include "platform/failure_cause.h"

// Site code of the scanner selection, which writes markets 11 and 12 into
// one DAT file.
constexpr int32_t kScannerSiteCode = 99;
constexpr int32_t kScannerFirstSiteCode = 11;
constexpr int32_t kScannerSecondSiteCode = 12;

// Why a page source cannot reach the site, where it knows: the reasons
// that trying again would not mend.
enum class SourceFailure : int32_t {
  kNone,                 // no reason known, or none
  kCertificateRejected,  // the site's certificate was rejected
  kHostNotFound,         // the site's name could not be looked up
  kProxyAuthFailed,      // the proxy refused the credentials (407)
  kUnreachable,          // the last fetch gave up without one attempt connecting
  kCaFileUnreadable,     // the site's cafile holds no roots the run can read
  // The last fetch gave up without one attempt connecting, through a proxy:
  kProxyUnreachable,  // the proxy itself could not be reached
  kProxyRefused,      // the proxy was reached but opened no tunnel to the site
};

// What a source's failure names: the cafile it could not read, or the
// proxy that refused the credentials, could not be reached or opened no
// tunnel ("host:port") and where that proxy came from (ProxyServer::origin).
struct SourceFailurePlace {
  std::string place;
  std::string origin;
};

// A source of weekly pages: the quote site's client, or a test's fake.
class PageSource {
 public:
  virtual ~PageSource() = default;
  // False when the source was made but cannot be used (start-up or name
  // look-up failed).
  virtual bool ready() const = 0;
  // Why the source is not ready, or why its last fetch gave up; kNone for
  // a source that cannot tell.
  virtual SourceFailure failure() const { return SourceFailure::kNone; }
  // What failure() names, where it names anything.
  virtual SourceFailurePlace failurePlace() const { return {}; }
  // As QuoteClient::fetchWeekPage: kFetchRows (0) with rows, kFetchNoRows
  // (-1) for a whole quote page without rows, kFetchNoData (-3) for the
  // site's no-data page, kFetchGaveUp (-2) when no whole page could be had.
  // `month` and `day` are written only when the page states its week.
  virtual int32_t fetchWeekPage(int32_t siteCode, int32_t page, int32_t previousWeek,
                                int32_t* month, int32_t* day, int32_t* rowCount,
                                std::vector<QuoteRow>& rows) = 0;
  // Waits as before a first retry, with its message, before a page is asked
  // for again.
  virtual void waitBeforeRetry() = 0;
};

// What a job takes from outside: today's date and a source of weekly pages.
// The real services read the local clock and talk to the quote site; tests
// put fakes in their place.
class JobServices {
 public:
  virtual ~JobServices() = default;
  virtual LocalDate today() = 0;
  // One source per job, released when the job ends; null when it cannot be
  // created.
  virtual std::unique_ptr<PageSource> openSource() = 0;
};

// A market never has this many pages; reaching it fails the market.
constexpr int32_t kPageLimit = 1000;

// Why a market failed, one reason each; the console has said it in its own
// words, and the run log says it again.
enum class MarketFailure : int32_t {
  kNone,                 // ended normally
  kGaveUp,               // a page could not be had whole (取得不能)
  kConnectFailed,        // no usable source of pages (接続失敗)
  kCertificateRejected,  // 接続失敗: the site's certificate was rejected
  kHostNotFound,         // 接続失敗: the site's name could not be looked up
  kProxyAuthFailed,      // the proxy refused the credentials (プロキシ認証失敗)
  kLayoutUnknown,        // page 1 has a table the program cannot read
  kCannotWrite,          // the file `fileName` could not be written
  kPageLimit,            // the market reached kPageLimit pages
  kWeekChangedTwice,     // the site's week changed again in the second run
  kUnreachable,          // 取得不能: no attempt of a page could connect to the site
  // A catch-up of the week before:
  kNotWeekBefore,   // the site showed this week or a later one (サイトがまだ前週を…)
  kNotAFile,        // `fileName` is a folder, a FIFO or a device
  kCannotRead,      // `fileName` is a file the run cannot read
  kCatchUpSkipped,  // not tried: the current week could not reach the site
  kCaFileUnreadable,  // 証明書ファイル…を読めません: `detail` names the file
  // 取得不能 through a proxy, said with the proxy's place in `detail` and
  // `detailOrigin`:
  kProxyUnreachable,  // プロキシに接続できません: no attempt reached the proxy
  kProxyRefused,      // プロキシ経由で接続できません: it opened no tunnel
};

// How a market's job ended, for the run log.
struct MarketOutcome {
  MarketFailure failure = MarketFailure::kNone;
  // Pages and rows in the file; after a change of week, those of the run
  // that wrote it.
  int32_t pages = 0;
  int32_t rows = 0;
  // The file's full name: the file written when the market ended normally
  // (empty when it wrote none: the site had no data), the file that could
  // not be written (kCannotWrite), or the file left as it was or never made
  // (oldFileKept, fileNotMade).
  std::string fileName{};
  // The market failed after its file was begun, and the file of that name
  // from an earlier run was not replaced (取得失敗のため…を更新しません).
  bool oldFileKept = false;
  // A catch-up found the week's file `fileName` there already and fetched
  // no more than its first page.
  bool alreadyThere = false;
  // Not 0: the rows of the market's newest older file, of which this file
  // has fewer than 90% (前週より銘柄数が大きく減りました).
  int32_t shrankFrom = 0;
  // The week the job's pages stated, its year by the file's year rule; all
  // 0 when no page stated one (or none was had).
  LocalDate week{};
  // The market failed after its file was begun, where no file of that name
  // was: none was made (取得失敗のため…は作りませんでした).
  bool fileNotMade = false;
  // What the reason names besides the file: the cafile that could not be
  // read (kCaFileUnreadable), or the proxy that refused the credentials,
  // could not be reached or opened no tunnel ("host:port", kProxyAuthFailed,
  // kProxyUnreachable, kProxyRefused) and, in `detailOrigin`, where it came
  // from; for kCatchUpSkipped the cafile the current week could not read.
  std::string detail{};
  std::string detailOrigin{};
  // Why the file could not be written (kCannotWrite), as the system said.
  platform::FailureCause writeCause = platform::FailureCause::kOther;

  bool operator==(const MarketOutcome&) const = default;
};

// Runs the job for `market`: fetches its pages through `services` and
// writes its file into `outputFolder`, which ends with the path separator.
// A market ends normally at a page without rows past page 1, at the site's
// no-data page (on page 1 too: an empty market, no file), or at a page that
// repeats the page before it, once more after a wait and a second fetch.
// An empty page after a page of kRowsPerPage rows is asked for again once,
// after the first retry wait: a busy site's hiccup must not cut the market
// short. A file written whole with fewer than 90% of the rows of the
// market's newest older file in the folder is said (shrankFrom).
// All pages must be of one week, the week of the job's first quote page (in
// the pair sequence, for both markets), which names the file (today's date
// when that page states none; a page that states no week differs from one
// that does; the no-data page has no week and is not compared). When a page
// of another week comes, what was written is dropped and the whole job runs
// once more from page 1 of its first market; the progress dots go on where
// they were.
// 0 when the market ended normally; -1 when it failed: the site could not
// be reached, a page could not be had whole, page 1 of a market was a quote
// page without a row that could be read (the table's layout is not
// understood), the week changed again in the second run, or the file could
// not be written. An existing file of the week then stays as it was.
// How it ended goes into `outcome` when one is given.
int32_t runMarketJob(JobServices& services, const MarketEntry& market, int32_t previousWeek,
                     const char* outputFolder, MarketOutcome* outcome = nullptr);

// Catches up the week before the current one for `market`, after its
// current-week job ended as `current` says: the job prints its name followed
// by （前週）, asks for page 1 of that week, and when that week's file is in
// `outputFolder` already (a regular file with its first line whole), ends
// there (alreadyThere); otherwise fetches the week whole into its file, as
// runMarketJob does for the previous week. The week must end before the
// Monday of `current`'s week (of today's week when `current` learned
// none): a site whose view of the week before still shows the current week
// fails it (kNotWeekBefore), before any file is touched. So does a folder,
// FIFO or device in the file's place, or a file the run cannot read. When
// `current` could not reach the site, nothing is tried (kCatchUpSkipped).
// Same result as runMarketJob.
int32_t runCatchUpJob(JobServices& services, const MarketEntry& market,
                      const MarketOutcome& current, const char* outputFolder,
                      MarketOutcome* outcome = nullptr);

// Whether `failure` is the site out of reach (refused, not found, a
// certificate or a proxy that refuses): a second try soon after meets the
// same.
bool siteOutOfReach(MarketFailure failure);

// The year in the file's name: a week in the second half of the year seen
// from the first half of the next one belongs to last year.
int32_t fileYearFor(const LocalDate& today, int32_t weekMonth);

#endif  // TARLOX_OUTPUT_MARKET_JOB_H_
