// Weekly pages in the quote site's form, made from made-up stocks. The pages
// are UTF-8, as the site sends them; tests of the parser convert them to
// Shift_JIS first. Shared by the tests, the benchmarks, the fuzz seeds and
// the local test quote site.
#ifndef TARLOX_TESTS_SUPPORT_PAGE_GENERATOR_H_
#define TARLOX_TESTS_SUPPORT_PAGE_GENERATOR_H_

#include <cstdint>
#include <string>
#include <vector>

enum class LinkKind { kNkd, kMarkets };

struct FakeStock {
  std::string code;      // e.g. "1301"
  std::string name;      // UTF-8
  std::string cells[9];  // the nine value cells' texts as the page shows them (UTF-8)
};

struct WeekPageSpec {
  int previousWeek = 0;  // 0: current-week heading, 1: previous-week heading
  int fromMonth = 6, fromDay = 9, toMonth = 6, toDay = 13;
  LinkKind linkKind = LinkKind::kNkd;
  std::vector<FakeStock> stocks;
  bool noData = false;      // the site's "no data" page instead of a table
  size_t paddingBytes = 0;  // extra page furniture (scripts, menus) before the table
};

// The page's HTML (no HTTP status line or headers), UTF-8.
std::string generateWeekPage(const WeekPageSpec& spec);

// `count` stocks with Japanese and ASCII names, the same for the same seed.
std::vector<FakeStock> madeUpStocks(int count, uint32_t seed);

// Conversions for tests (iconv, code page 932).
std::string utf8ToShiftJis(const std::string& utf8);
std::string shiftJisToUtf8(const std::string& shiftJis);

#endif  // TARLOX_TESTS_SUPPORT_PAGE_GENERATOR_H_
