// Bytes per second of parseWeekPage on generated Shift_JIS pages:
// a realistic 50-row page of about 150 KB with the first link kind, the same
// with the second link kind, and 500- and 5,000-row pages of the second kind.
// The parser's work is linear in the page's length. Its cost per byte is
// not the same everywhere, though: page furniture is only passed over by the
// whole-text marker searches (memchr speed), while the table's bytes go
// through extractText, the filters and the conversions. A further benchmark,
// 50 rows of the second kind without furniture, has the 5,000-row page's
// make-up and so compares like with like.
//
// Run: build/tarlox_bench --benchmark_filter=Parse
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "parse/week_page_parser.h"
#include "support/page_generator.h"

namespace {

// A page of `rows` made-up stocks, with page furniture so that a 50-row page
// weighs about 150 KB in UTF-8, as the site's pages do.
std::string shiftJisPage(int rows, LinkKind kind, bool furniture) {
  WeekPageSpec spec;
  spec.linkKind = kind;
  spec.stocks = madeUpStocks(rows, 2024);
  spec.paddingBytes = 0;
  size_t tableBytes = generateWeekPage(spec).size();
  if (furniture) spec.paddingBytes = tableBytes < 150000 ? 150000 - tableBytes : 20000;
  return utf8ToShiftJis(generateWeekPage(spec));
}

void parsePage(benchmark::State& state, int rows, LinkKind kind, bool furniture = true) {
  const std::string page = shiftJisPage(rows, kind, furniture);
  std::vector<QuoteRow> table;
  table.reserve(kRowsPerPage);
  int32_t month = 0, day = 0, rowCount = 0;
  for (auto _ : state) {
    int result = parseWeekPage(page.c_str(), 0, &month, &day, &rowCount, table);
    benchmark::DoNotOptimize(result);
    benchmark::DoNotOptimize(table.data());
  }
  if (rowCount != rows) state.SkipWithError("wrong row count");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(page.size()));
  state.counters["page_bytes"] = static_cast<double>(page.size());
  state.counters["rows"] = rowCount;
}

void BM_ParseWeekPage50RowsNkdLinks(benchmark::State& state) {
  parsePage(state, 50, LinkKind::kNkd);
}
void BM_ParseWeekPage50RowsMarketsLinks(benchmark::State& state) {
  parsePage(state, 50, LinkKind::kMarkets);
}
void BM_ParseWeekPage500RowsMarketsLinks(benchmark::State& state) {
  parsePage(state, 500, LinkKind::kMarkets);
}
void BM_ParseWeekPage5000RowsMarketsLinks(benchmark::State& state) {
  parsePage(state, 5000, LinkKind::kMarkets);
}

void BM_ParseWeekPage50RowsMarketsLinksNoFurniture(benchmark::State& state) {
  parsePage(state, 50, LinkKind::kMarkets, false);
}

BENCHMARK(BM_ParseWeekPage50RowsNkdLinks);
BENCHMARK(BM_ParseWeekPage50RowsMarketsLinks);
BENCHMARK(BM_ParseWeekPage500RowsMarketsLinks);
BENCHMARK(BM_ParseWeekPage5000RowsMarketsLinks);
BENCHMARK(BM_ParseWeekPage50RowsMarketsLinksNoFurniture);

}  // namespace
