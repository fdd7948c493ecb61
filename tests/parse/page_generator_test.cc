// The shared page generator: deterministic stocks, pages with the parser's
// markers, exact padding, and the code-page conversions.
#include "support/page_generator.h"

#include <gtest/gtest.h>

#include <set>

namespace {

// Overlapping finds count, since the search goes on one byte after each find: "aaa" holds "aa"
// twice. The markers counted below start with a "<" or "?" that does not recur in them, so for
// these it is the plain number.
size_t countOf(const std::string& text, const std::string& what) {
  size_t count = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
  return count;
}

TEST(MadeUpStocksTest, SameSeedSameStocks) {
  std::vector<FakeStock> first = madeUpStocks(60, 7);
  std::vector<FakeStock> second = madeUpStocks(60, 7);
  ASSERT_EQ(first.size(), 60u);
  for (size_t i = 0; i < first.size(); ++i) {
    EXPECT_EQ(first[i].code, second[i].code);
    EXPECT_EQ(first[i].name, second[i].name);
    for (int cell = 0; cell < 9; ++cell) EXPECT_EQ(first[i].cells[cell], second[i].cells[cell]);
  }
  // Another seed may give some of the same names, so one that differs is enough.
  std::vector<FakeStock> other = madeUpStocks(60, 8);
  bool differs = false;
  for (size_t i = 0; i < other.size(); ++i) differs |= other[i].name != first[i].name;
  EXPECT_TRUE(differs);
}

TEST(MadeUpStocksTest, CodesAreFourDigitsAndCellsLookLikeTheSite) {
  std::vector<FakeStock> stocks = madeUpStocks(5000, 1);
  ASSERT_EQ(stocks.size(), 5000u);
  std::set<std::string> codes;
  bool ascii = false, japanese = false, dash = false, decimals = false;
  for (const FakeStock& stock : stocks) {
    ASSERT_EQ(stock.code.size(), 4u);
    for (char c : stock.code) ASSERT_TRUE(c >= '0' && c <= '9');
    codes.insert(stock.code);
    ASSERT_FALSE(stock.name.empty());
    // The parser keeps at most 63 bytes of a name, so a longer made-up name would come back cut
    // and no longer equal its stock's.
    EXPECT_LE(utf8ToShiftJis(stock.name).size(), 63u);
    (static_cast<unsigned char>(stock.name[0]) < 0x80 ? ascii : japanese) = true;
    for (const std::string& cell : stock.cells) {
      ASSERT_FALSE(cell.empty());
      EXPECT_EQ(cell.find('<'), std::string::npos);
    }
    // The seventh cell is the PER; at least one of the 5000 stocks must have a dash there, in
    // either form, so that pages also carry cells without a number.
    dash |= stock.cells[6] == "－" || stock.cells[6] == "---";
    decimals |= stock.cells[0].find('.') != std::string::npos;
  }
  // The set drops repeated codes, so 5000 entries mean that no two stocks share one.
  EXPECT_EQ(codes.size(), 5000u);
  EXPECT_TRUE(ascii);
  EXPECT_TRUE(japanese);
  EXPECT_TRUE(dash);
  EXPECT_TRUE(decimals);
  EXPECT_TRUE(madeUpStocks(0, 1).empty());
}

TEST(GenerateWeekPageTest, CurrentWeekPageHasHeadingLinksAndNineCellsPerRow) {
  WeekPageSpec spec;
  spec.fromMonth = 2;
  spec.fromDay = 17;
  spec.toMonth = 2;
  spec.toDay = 21;
  spec.stocks = madeUpStocks(3, 2);
  std::string page = generateWeekPage(spec);
  EXPECT_NE(page.find("週初からの動き（2/17～2/21）"), std::string::npos);
  EXPECT_EQ(page.find("前週の動き（"), std::string::npos);
  EXPECT_EQ(countOf(page, "<a href=\"/nkd/company/?scode="), 3u);
  EXPECT_EQ(countOf(page, "<a href=\"/markets/company/?scode="), 0u);
  // Three stocks with nine value cells each give 27.
  EXPECT_EQ(countOf(page, "<td class=\"cmn-item"), 27u);
  EXPECT_NE(page.find("<a href=\"/nkd/company/?scode=" + spec.stocks[0].code + "\">" +
                      spec.stocks[0].name + "</a><span class=\"cmn-code\">" + spec.stocks[0].code +
                      "</span>"),
            std::string::npos);
  EXPECT_EQ(page.find("該当データがありません"), std::string::npos);
}

TEST(GenerateWeekPageTest, PreviousWeekMarketsLinksAndNoData) {
  WeekPageSpec spec;
  spec.previousWeek = 1;
  spec.linkKind = LinkKind::kMarkets;
  spec.stocks = madeUpStocks(4, 3);
  std::string page = generateWeekPage(spec);
  // The dates are not set here, so 6/9 to 6/13 are the defaults of the spec, which the parser's
  // tests count on as well.
  EXPECT_NE(page.find("前週の動き（6/9～6/13）"), std::string::npos);
  EXPECT_EQ(page.find("週初からの動き（"), std::string::npos);
  EXPECT_EQ(countOf(page, "<a href=\"/markets/company/?scode="), 4u);
  EXPECT_EQ(countOf(page, "<a href=\"/nkd/company/?scode="), 0u);

  // The spec still holds its four stocks; the flag alone has to keep their rows out.
  spec.noData = true;
  std::string noData = generateWeekPage(spec);
  EXPECT_NE(noData.find("該当データがありません"), std::string::npos);
  EXPECT_EQ(countOf(noData, "?scode="), 0u);
}

TEST(GenerateWeekPageTest, PaddingAddsExactlyItsBytes) {
  WeekPageSpec spec;
  spec.stocks = madeUpStocks(50, 4);
  size_t plain = generateWeekPage(spec).size();
  for (size_t padding : {size_t{1}, size_t{7}, size_t{8}, size_t{1000}, size_t{100000}}) {
    spec.paddingBytes = padding;
    std::string page = generateWeekPage(spec);
    EXPECT_EQ(page.size(), plain + padding) << padding;
    // The padding must leave the rows alone: 50 stocks by nine cells give 450 at each size.
    EXPECT_EQ(countOf(page, "<td class=\"cmn-item"), 450u);
  }
}

TEST(ShiftJisTest, RoundTrip) {
  std::string utf8 = "週初からの動き（2/17～2/21）－ ＮＥＯ琥珀精機 1,500";
  std::string sjis = utf8ToShiftJis(utf8);
  // Both characters of 週初 take two bytes in Shift_JIS, so the first four bytes are these two.
  EXPECT_EQ(sjis.substr(0, 4), "\x8f\x54\x8f\x89");
  EXPECT_NE(sjis, utf8);
  EXPECT_EQ(shiftJisToUtf8(sjis), utf8);
  EXPECT_EQ(utf8ToShiftJis(""), "");
  // The byte 0xFF occurs in no UTF-8 text and becomes one "?". The literal is split because an "a"
  // right after the escape would be read as a further hex digit.
  EXPECT_EQ(utf8ToShiftJis("\xff"
                           "a"),
            "?a");
  WeekPageSpec spec;
  spec.stocks = madeUpStocks(50, 5);
  spec.paddingBytes = 50000;
  std::string page = generateWeekPage(spec);
  EXPECT_EQ(shiftJisToUtf8(utf8ToShiftJis(page)), page);
}

}  // namespace
