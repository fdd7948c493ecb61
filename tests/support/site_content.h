// What the local test quote site serves, as plain functions, so that tests
// can predict every byte a client writes from it.
//
// - Markets: site codes 11, 12, 13, 31 and 32 (kSiteMarkets) each list
//   madeUpStocks(stocksPerMarket, seed) with seed = site code for the current
//   week and site code + 1000 for the previous week, unless servedStocks
//   gives the market's stocks. Site code 0 (all
//   markets) lists the five markets' stocks one after the other, in the order
//   of kSiteMarkets. Any other site code, and every code in emptyMarkets, has
//   no stocks and gets the site's "no data" page on every page.
// - Pages: page p (1 for the first) holds the stocks (p-1)*50 to p*50-1 of
//   the list; the last page holds the rest. A page past the last has the
//   week heading and an empty table, so it yields no rows.
// - Periods: "hp=weekly" is the current week, "hp=weekly_p" the previous one.
//   The current week's heading runs from the Monday before the Friday that
//   SiteContent names to that Friday; the previous week's dates lie seven
//   days earlier (previousWeekDaysBack). nextWeek() gives the content of
//   the week after, as the site serves it once it has moved on
//   (SiteScenario::weekMovesAfterAnswers).
// - Link kinds: site codes 31 and 32 link their rows as
//   "/markets/company/?scode=", every other code as "/nkd/company/?scode=".
// - Every page carries `paddingBytes` of page furniture before its table,
//   so that a page without rows is still far longer than a short answer.
// - Unknown layout: siteUnknownLayoutPage() is the same page with its rows
//   in a form the parser does not know, as after a change of the site.
// - Answers are HTTP/1.0: a "200 OK" header block with the UTF-8 page. A
//   request that is not a weekly page request gets "404 Not Found" with a
//   page as long as the padding. The server closes after each answer.
#ifndef TARLOX_TESTS_SUPPORT_SITE_CONTENT_H_
#define TARLOX_TESTS_SUPPORT_SITE_CONTENT_H_

#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "support/page_generator.h"

constexpr int kSiteMarkets[] = {11, 12, 13, 31, 32};
constexpr int kSiteRowsPerPage = 50;

struct SiteContent {
  int stocksPerMarket = 120;  // three pages: 50, 50 and 20 rows
  // The current week's Friday.
  int weekYear = 2025;
  int weekMonth = 6;
  int weekDay = 13;
  std::vector<int> emptyMarkets;  // site codes that answer with the "no data" page
  // Site codes whose stocks are given here instead of made up (both periods).
  std::map<int, std::vector<FakeStock>> servedStocks;
  size_t paddingBytes = 120000;  // pages of about 150 KB with 50 rows
  // Added to the seed of every market's made-up stocks (both periods), so
  // that a later week (nextWeek) shows other rows; given stocks stay.
  int stockSeed = 0;
  // How many days the previous-week view's week lies before the current
  // one: 0 shows the current week's dates there, as a site that has not
  // moved its weeks on yet; -7 the week after.
  int previousWeekDaysBack = 7;
};

struct WeekHeading {
  int fromMonth, fromDay, toMonth, toDay;
};

// The content of the week after: its Friday seven days later (a new month
// or year as the calendar has it), other made-up stocks in both periods
// (stockSeed moved on), everything else the same.
SiteContent nextWeek(const SiteContent& content);
// The dates in the heading of the current (previousWeek 0) or previous week.
WeekHeading siteWeekHeading(const SiteContent& content, int previousWeek);
// Every stock of a market and period, in page order (UTF-8).
std::vector<FakeStock> siteMarketStocks(const SiteContent& content, int siteCode, int previousWeek);
// The stocks that one page shows, in order; empty past the last page.
std::vector<FakeStock> sitePageStocks(const SiteContent& content, int siteCode, int previousWeek,
                                      int page);
// The page's HTML, UTF-8, without HTTP header.
std::string sitePage(const SiteContent& content, int siteCode, int previousWeek, int page);
// The whole answer (status line, headers, page) to a request's bytes.
std::string siteAnswer(const SiteContent& content, const std::string& request);
// sitePage() with its rows in a layout the parser does not know: the same
// head, padding and week heading, but every company link reads
// "<a href=\"/stocks/detail/?code=CODE\">" (neither link kind), the code's
// span has class "code", and the value cells are <td class="num"> or
// <td class="num change"> (no "cmn-item"). A page without rows, or the
// no-data page, has nothing to lay out and is the same as sitePage().
std::string siteUnknownLayoutPage(const SiteContent& content, int siteCode, int previousWeek,
                                  int page);
// siteAnswer() with the page in the unknown layout.
std::string siteUnknownLayoutAnswer(const SiteContent& content, const std::string& request);
// An answer of exactly `bytes` bytes (a status line and header when there
// is room, then numbered ASCII lines) without any of the page's markers.
std::string sizedAnswer(size_t bytes);

#endif  // TARLOX_TESTS_SUPPORT_SITE_CONTENT_H_
