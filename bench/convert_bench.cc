// Speed of the UTF-8 to Shift_JIS conversion of whole answers, with the
// length-taking form the client uses. Each case reports the share of ASCII
// bytes in its text: the share that is copied, not converted.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "platform/platform.h"
#include "support/page_generator.h"

namespace {

constexpr size_t kPageBytes = 10 * 1000 * 1000;

// Drops a character cut by the end, so that the end is no fault.
void cutAtCharacter(std::string& text) {
  while (!text.empty() && (static_cast<unsigned char>(text.back()) & 0xC0) == 0x80) {
    text.pop_back();
  }
  if (!text.empty() && static_cast<unsigned char>(text.back()) >= 0xC0) text.pop_back();
}

size_t asciiBytes(const std::string& text) {
  size_t ascii = 0;
  for (char c : text) ascii += static_cast<unsigned char>(c) < 0x80 ? 1 : 0;
  return ascii;
}

// One weekly page of 50 rows with its furniture.
std::string oneWeekPage() {
  WeekPageSpec spec;
  spec.stocks = madeUpStocks(50, 7);
  spec.paddingBytes = 20000;
  return generateWeekPage(spec);
}

// Weekly pages one after another up to 10 MB, as the test site serves
// them: markup, figures and furniture in ASCII, names, headings and menus
// in Japanese.
std::string sitePages() {
  const std::string one = oneWeekPage();
  std::string page;
  page.reserve(kPageBytes + one.size());
  while (page.size() < kPageBytes) page += one;
  page.resize(kPageBytes);
  cutAtCharacter(page);
  return page;
}

// The same pages with Japanese news lines after each, as many as bring the
// ASCII bytes down to 80%: a page with more text than the test site's.
std::string mixedPage() {
  const std::string one = oneWeekPage();
  const size_t oneAscii = asciiBytes(one);
  const std::vector<FakeStock> stocks = madeUpStocks(200, 13);
  std::string page;
  size_t ascii = 0;
  size_t next = 0;
  while (page.size() < kPageBytes) {
    page += one;
    ascii += oneAscii;
    while (ascii * 5 > page.size() * 4) {
      std::string line = "<p>";
      for (int i = 0; i < 6; ++i) {
        line += stocks[next++ % stocks.size()].name;
        line += "、";
      }
      line += "などが値上がり</p>\n";
      page += line;
      ascii += asciiBytes(line);
    }
  }
  page.resize(kPageBytes);
  cutAtCharacter(page);
  return page;
}

// Only the stock names, back to back: mostly Japanese, the converter's
// hardest case.
std::string namesOnly() {
  std::string page;
  std::vector<FakeStock> stocks = madeUpStocks(5000, 11);
  while (page.size() < kPageBytes) {
    for (const FakeStock& stock : stocks) page += stock.name;
  }
  page.resize(kPageBytes);
  cutAtCharacter(page);
  return page;
}

double asciiShare(const std::string& text) {
  return text.empty() ? 0.0
                      : static_cast<double>(asciiBytes(text)) / static_cast<double>(text.size());
}

void convertPage(benchmark::State& state, const std::string& page) {
  // No character takes more bytes in Shift_JIS than in UTF-8: the room the
  // client gives, as many bytes as came in and the NUL, is enough.
  std::vector<char> out(page.size() + 1);
  for (auto _ : state) {
    int32_t length = platform::convertUtf8ToShiftJis(page.data(), static_cast<int32_t>(page.size()),
                                                     out.data(), static_cast<int32_t>(out.size()));
    benchmark::DoNotOptimize(length);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(page.size()));
  state.counters["ascii_share"] = asciiShare(page);
}

void BM_ConvertSitePages(benchmark::State& state) {
  static const std::string page = sitePages();
  convertPage(state, page);
}
BENCHMARK(BM_ConvertSitePages)->Unit(benchmark::kMillisecond);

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
