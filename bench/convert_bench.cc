// Speed of the UTF-8 to Shift_JIS conversion of whole answers.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "platform/platform.h"
#include "support/page_generator.h"

namespace {

constexpr size_t kPageBytes = 10 * 1000 * 1000;

// Weekly pages one after another up to 10 MB: markup and figures in ASCII,
// names, headings and menus in Japanese.
std::string mixedPage() {
  WeekPageSpec spec;
  spec.stocks = madeUpStocks(50, 7);
  spec.paddingBytes = 20000;
  const std::string one = generateWeekPage(spec);
  std::string page;
  page.reserve(kPageBytes + one.size());
  while (page.size() < kPageBytes) page += one;
  page.resize(kPageBytes);
  // Cut at a character boundary, so that the end is no fault.
  while (!page.empty() && (static_cast<unsigned char>(page.back()) & 0xC0) == 0x80) {
    page.pop_back();
  }
  if (!page.empty() && static_cast<unsigned char>(page.back()) >= 0xC0) page.pop_back();
  return page;
}

// Only the stock names, back to back: the converter's hardest case.
std::string namesOnly() {
  std::string page;
  std::vector<FakeStock> stocks = madeUpStocks(5000, 11);
  while (page.size() < kPageBytes) {
    for (const FakeStock& stock : stocks) page += stock.name;
  }
  return page;
}

void convertPage(benchmark::State& state, const std::string& page) {
  std::vector<char> out(page.size() + page.size() / 2 + 1);
  for (auto _ : state) {
    int32_t length =
        platform::convertUtf8ToShiftJis(page.c_str(), out.data(), static_cast<int32_t>(out.size()));
    benchmark::DoNotOptimize(length);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(page.size()));
}

void BM_ConvertMixedPage(benchmark::State& state) {
  static const std::string page = mixedPage();
  convertPage(state, page);
}
BENCHMARK(BM_ConvertMixedPage)->Unit(benchmark::kMillisecond);

void BM_ConvertJapaneseNames(benchmark::State& state) {
  static const std::string page = namesOnly();
  convertPage(state, page);
}
BENCHMARK(BM_ConvertJapaneseNames)->Unit(benchmark::kMillisecond);

}  // namespace
