// The weekly quote page parser: the failure table, the headings, the row
// loop, the cell treatment, the bounds on texts and rows, extractText and
// the three filters. Pages are written in UTF-8 (inline or as fixtures under
// tests/parse/fixtures) and converted to Shift_JIS before parsing.
#include "parse/week_page_parser.h"

#include <gtest/gtest.h>

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "parse/number_text.h"
#include "support/page_generator.h"

namespace {

// A start value that no heading can give. Signs in a heading are blanked before its numbers are
// read, so a parsed month or day is zero or more, and finding -7 after a parse proves that the
// parser did not write the field.
constexpr int32_t kUnset = -7;

// Pages are matched byte by byte in Shift_JIS, so text with Japanese in it has to pass through
// here before it reaches the parser or a filter. Text already in Shift_JIS must not go through a
// second time; the tests that build raw bytes join them to pieces converted one by one.
std::string sjis(const std::string& utf8) { return utf8ToShiftJis(utf8); }

std::string loadFixture(const std::string& name) {
  // Binary mode keeps the line ends of the fixture as they are on disk. They matter, because a
  // line break between two tags is text to the parser and can become the content of a cell.
  std::ifstream file(std::string(TARLOX_TEST_DATA_DIR) + "/parse/fixtures/" + name,
                     std::ios::binary);
  // A check that goes on, since the fatal kind can only be used in a function returning void. With
  // a missing fixture the test continues on an empty page, and the file name printed here tells
  // why the later checks fail.
  EXPECT_TRUE(file) << name;
  std::ostringstream content;
  content << file.rdbuf();
  return sjis(content.str());
}

// One parse with its outputs; month and day start at kUnset.
struct Parsed {
  // Starts at a value that is neither of the two results the tests expect, 0 for rows read and -1
  // for none.
  int result = 99;
  int32_t month = kUnset;
  int32_t day = kUnset;
  // Starts below zero so that a parser that left it alone would be caught: the size check in parse
  // converts -1 to the largest size_t, which no vector size equals.
  int32_t rowCount = -1;
  std::vector<QuoteRow> rows;
  PageKind kind = PageKind::kNoData;
};

// A previousWeek of 0 asks for the current week's table and any other value for the previous
// week's. The page must already be Shift_JIS. Each call starts with fresh outputs; the reuse of
// one vector for several pages has a test of its own.
Parsed parse(const std::string& shiftJisPage, int32_t previousWeek = 0) {
  Parsed parsed;
  parsed.rows.reserve(kRowsPerPage);
  parsed.result = parseWeekPage(shiftJisPage.c_str(), previousWeek, &parsed.month, &parsed.day,
                                &parsed.rowCount, parsed.rows, &parsed.kind);
  // Holds for every page parsed through this helper, failures included: the count and the vector
  // must agree, so a failed parse has to leave both at zero.
  EXPECT_EQ(parsed.rows.size(), static_cast<size_t>(parsed.rowCount));
  return parsed;
}

// Rows hold the name as Shift_JIS bytes, so it is turned back into UTF-8 to compare with the
// literals of these tests and to give readable failure messages.
std::string nameOf(const QuoteRow& row) { return shiftJisToUtf8(row.name); }

// Value cells in the site's form (UTF-8), one per line.
std::string cellsHtml(const std::vector<std::string>& cells) {
  std::string html;
  // The class continues after "cmn-item", which is as far as the cell marker reaches, so both this
  // form and the bare class are found. The line break after each cell lies between two cells and
  // is taken as text only when the cell before it is empty.
  for (const std::string& cell : cells) html += "<td class=\"cmn-item_number\">" + cell + "</td>\n";
  return html;
}

// One table row in the site's form (UTF-8).
std::string rowHtml(const std::string& code, const std::string& name,
                    const std::vector<std::string>& cells, bool marketsLink = false) {
  // The stock code is written twice, in the link's query and as the text after the name. The
  // stored code comes from the text: rowParts links every row as 7100 and the tests still expect
  // the code passed in. Fewer than nine cells make a row that the parser drops.
  std::string html = "<tr>\n<th class=\"cmn-notes\" scope=\"row\">\n";
  html += marketsLink ? "<a href=\"/markets/company/?scode=" : "<a href=\"/nkd/company/?scode=";
  html += code + "\">" + name + "</a><span class=\"cmn-code\">" + code + "</span>\n</th>\n";
  return html + cellsHtml(cells) + "</tr>\n";
}

// Nine cells in page order: open, high, low, close, two that are not stored, PER, dividend and
// volume. The fifth and sixth still have to be there, because the fields after them are found by
// counting cells.
const std::vector<std::string> kPlainCells = {"1,500", "1,580", "1,490", "1,550",  "+50",
                                              "+3.33", "15.3",  "40.00", "123,400"};

// The checks do not stop at the first difference, so one shifted cell shows up as a whole set of
// wrong fields, each printed with the expected code. The name is compared in UTF-8.
void expectRow(const QuoteRow& row, const char* code, const std::string& name, double open,
               double high, double low, double close, double per, double dividend, int32_t volume) {
  EXPECT_STREQ(row.code, code);
  EXPECT_EQ(nameOf(row), name);
  EXPECT_DOUBLE_EQ(row.open, open) << code;
  EXPECT_DOUBLE_EQ(row.high, high) << code;
  EXPECT_DOUBLE_EQ(row.low, low) << code;
  EXPECT_DOUBLE_EQ(row.close, close) << code;
  EXPECT_DOUBLE_EQ(row.per, per) << code;
  EXPECT_DOUBLE_EQ(row.dividend, dividend) << code;
  EXPECT_EQ(row.volume, volume) << code;
}

// ---------------------------------------------------------------------------
// The failure table.

TEST(ParseWeekPageTest, FailureTable) {
  // Four numbers: 2, 17, 2 and 21. The third and fourth become month and day, hence the 2 and 21
  // expected wherever this heading is accepted.
  const std::string heading = "<h2>週初からの動き（2/17～2/21）</h2>\n";
  const std::string row = rowHtml("1301", "琥珀精機", kPlainCells);
  const PageKind noData = PageKind::kNoData, quote = PageKind::kQuotePage,
                 other = PageKind::kNotQuotePage;
  // A result of -1 comes in two sorts. With the no-data marker, wherever it stands, or without a
  // heading, month and day stay untouched. With a heading but no complete row, month and day are
  // already written as 2 and 21 and the kind is a quote page. The last case repeats one row and
  // expects 2, so equal codes are not merged.
  struct Case {
    const char* what;
    std::string page;
    int result;
    int32_t rowCount;
    int32_t month, day;
    PageKind kind;
  } cases[] = {
      {"no-data marker", heading + "<p>該当データがありません</p>\n" + row, -1, 0, kUnset, kUnset,
       noData},
      {"no-data marker before the heading", "<p>該当データがありません</p>" + heading + row, -1, 0,
       kUnset, kUnset, noData},
      {"no-data marker without a heading", "<p>該当データがありません</p>", -1, 0, kUnset, kUnset,
       noData},
      {"missing heading", "<h2>週間の動き（2/17～2/21）</h2>\n" + row, -1, 0, kUnset, kUnset, other},
      {"a maintenance page", "<html><body><p>ただいまメンテナンス中です</p></body></html>\n", -1,
       0, kUnset, kUnset, other},
      {"empty text", "", -1, 0, kUnset, kUnset, other},
      {"heading, no row", heading + "<table></table>\n", -1, 0, 2, 21, quote},
      {"heading, rows in a form not known",
       heading + "<tr><td><a href=\"/stocks/1301\">琥珀精機</a></td><td>1,500</td></tr>\n", -1, 0,
       2, 21, quote},
      {"heading, only an incomplete row",
       heading + rowHtml("1301", "琥珀精機", {"1", "2", "3", "4", "5", "6", "7", "8"}), -1, 0, 2,
       21, quote},
      {"complete rows", heading + row + row, 0, 2, 2, 21, quote},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Parsed parsed = parse(sjis(c.page));
    EXPECT_EQ(parsed.result, c.result);
    EXPECT_EQ(parsed.rowCount, c.rowCount);
    EXPECT_EQ(parsed.month, c.month);
    EXPECT_EQ(parsed.day, c.day);
    EXPECT_EQ(parsed.kind, c.kind);
  }
}

// The previous week's table is a quote page only under its own heading.
TEST(ParseWeekPageTest, TheKindFollowsTheHeadingOfThePeriod) {
  // The tables are empty on purpose. Both pages would give -1 as their result, which shows that
  // the kind depends on the heading and not on whether rows were found.
  const std::string current = sjis("<h2>週初からの動き（2/17～2/21）</h2>\n<table></table>\n");
  const std::string previous = sjis("<h2>前週の動き（2/10～2/14）</h2>\n<table></table>\n");
  EXPECT_EQ(parse(current, 0).kind, PageKind::kQuotePage);
  EXPECT_EQ(parse(current, 1).kind, PageKind::kNotQuotePage);
  EXPECT_EQ(parse(previous, 1).kind, PageKind::kQuotePage);
  EXPECT_EQ(parse(previous, 0).kind, PageKind::kNotQuotePage);
}

TEST(ParseWeekPageTest, RowCountIsSetToZeroFirstAndRowsAreReplaced) {
  std::vector<QuoteRow> rows(3);
  // Each output starts with something the parser could leave behind: three rows, a count of 42, a
  // date of 1/1. On a page without data the rows and the count must be cleared while month and day
  // keep their 1. The call also leaves out the last argument, the kind.
  int32_t month = 1, day = 1, rowCount = 42;
  EXPECT_EQ(parseWeekPage(loadFixture("no_data.html").c_str(), 0, &month, &day, &rowCount, rows),
            -1);
  EXPECT_EQ(rowCount, 0);
  EXPECT_TRUE(rows.empty());
  EXPECT_EQ(month, 1);
  EXPECT_EQ(day, 1);
}

TEST(ParseWeekPageTest, NoDataFixtureWithRowsGivesNothing) {
  Parsed parsed = parse(loadFixture("no_data.html"));
  EXPECT_EQ(parsed.result, -1);
  EXPECT_EQ(parsed.rowCount, 0);
  EXPECT_EQ(parsed.month, kUnset);
  EXPECT_EQ(parsed.day, kUnset);
}

// ---------------------------------------------------------------------------
// Periods and headings.

TEST(ParseWeekPageTest, HeadingChoiceForEachPeriod) {
  const std::string row = rowHtml("1301", "琥珀精機", kPlainCells);
  // The first-choice heading is looked for in the whole page before the second choice is tried, so
  // it wins even when it stands later. The match includes the opening full-width parenthesis, and
  // a previous-week request accepts neither of the two current-week headings.
  struct Case {
    const char* what;
    std::string page;
    int32_t previousWeek;
    int result;
    int32_t month, day;
  } cases[] = {
      {"current week, first choice", "<h2>週初からの動き（2/17～2/21）</h2>" + row, 0, 0, 2, 21},
      {"current week, second choice", "<h2>今週の動き（3/3～3/7）</h2>" + row, 0, 0, 3, 7},
      {"first choice wins over an earlier second choice",
       "<h2>今週の動き（3/3～3/7）</h2><h2>週初からの動き（2/17～2/21）</h2>" + row, 0, 0, 2, 21},
      {"first choice wins over a later second choice",
       "<h2>週初からの動き（2/17～2/21）</h2>" + row + "<h2>今週の動き（3/3～3/7）</h2>", 0, 0, 2,
       21},
      {"the first occurrence counts",
       "<h2>週初からの動き（2/17～2/21）</h2>" + row + "<h2>週初からの動き（9/1～9/5）</h2>", 0, 0,
       2, 21},
      {"previous week", "<h2>前週の動き（2/10～2/14）</h2>" + row, 1, 0, 2, 14},
      {"previous week, any non-zero flag", "<h2>前週の動き（2/10～2/14）</h2>" + row, -3, 0, 2, 14},
      {"previous-week page read as current week", "<h2>前週の動き（2/10～2/14）</h2>" + row, 0, -1,
       kUnset, kUnset},
      {"current-week page read as previous week", "<h2>週初からの動き（2/17～2/21）</h2>" + row, 1,
       -1, kUnset, kUnset},
      {"second choice is no previous-week heading", "<h2>今週の動き（3/3～3/7）</h2>" + row, 1, -1,
       kUnset, kUnset},
      {"ASCII parenthesis is no heading", "<h2>週初からの動き(2/17～2/21)</h2>" + row, 0, -1,
       kUnset, kUnset},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Parsed parsed = parse(sjis(c.page), c.previousWeek);
    EXPECT_EQ(parsed.result, c.result);
    EXPECT_EQ(parsed.month, c.month);
    EXPECT_EQ(parsed.day, c.day);
    // Each page holds exactly one complete row, so the expected count follows from the result: 1
    // when the heading was accepted, 0 when it was not.
    EXPECT_EQ(parsed.rowCount, c.result == 0 ? 1 : 0);
  }
}

TEST(ParseWeekPageTest, WeekDateFromTheHeadingNumbers) {
  const std::string row = rowHtml("1301", "琥珀精機", kPlainCells);
  // The date is the third and fourth number after the heading, whatever separates them:
  // "1/2/3/4/5" gives 3 and 4, and "12/29～1/2" gives 1 and 2, the end of a week that crosses the
  // year. Further numbers are ignored and leading zeros are harmless. Nothing checks the calendar:
  // a day too large for 32 bits is clamped to 2147483647.
  struct Case {
    const char* heading;
    int32_t month, day;
  } cases[] = {
      {"週初からの動き（2/17～2/21）", 2, 21},
      {"週初からの動き（2/17～2/21）（5銘柄）", 2, 21},  // 2, 17, 2, 21 and 5
      {"週初からの動き（12/29～1/2）", 1, 2},
      {"週初からの動き（2/17～2/21", 2, 21},
      {"週初からの動き（-2/17～2/21）", 2, 21},  // signs are blanked
      {"週初からの動き（02/017～002/0021）", 2, 21},
      {"週初からの動き（1/2/3/4/5）", 3, 4},
      {"週初からの動き（2/17～2/99999999999）", 2, 2147483647},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.heading);
    Parsed parsed = parse(sjis(std::string("<h2>") + c.heading + "</h2>" + row));
    EXPECT_EQ(parsed.result, 0);
    EXPECT_EQ(parsed.month, c.month);
    EXPECT_EQ(parsed.day, c.day);
  }
}

// Mend: a heading with fewer than four numbers leaves month and day as the
// caller set them; the rows are still read.
TEST(ParseWeekPageTest, HeadingWithFewerThanFourNumbersKeepsMonthAndDay) {
  const std::string row = rowHtml("1301", "琥珀精機", kPlainCells);
  // A full-width digit is no digit: "（２/17～2/21）" holds three numbers.
  for (const char* heading :
       {"週初からの動き（）", "週初からの動き（2/17～2/）", "週初からの動き（２/17～2/21）",
        "週初からの動き（2/17", "週初からの動き（"}) {
    // The headings hold too few numbers in different ways: none at all, a missing last day, or a
    // cut after the first date. The digit in the closing heading tag is not counted either, since
    // the text ends at its "<".
    SCOPED_TRACE(heading);
    Parsed parsed = parse(sjis(std::string("<h2>") + heading + "</h2>" + row));
    EXPECT_EQ(parsed.result, 0);
    EXPECT_EQ(parsed.rowCount, 1);
    EXPECT_EQ(parsed.month, kUnset);
    EXPECT_EQ(parsed.day, kUnset);
  }
  // The heading run ends at the next "<": numbers after it do not count.
  Parsed parsed = parse(sjis("<h2>週初からの動き（2/17～<b>2/21</b>）</h2>" + row));
  // Here the text of the heading ends before the bold tag, so 2 and 17 are the only numbers found
  // and neither output is written, even though the full date is visible in a browser.
  EXPECT_EQ(parsed.month, kUnset);
  EXPECT_EQ(parsed.day, kUnset);
}

// ---------------------------------------------------------------------------
// Fixtures.

TEST(ParseWeekPageTest, CurrentWeekFixture) {
  Parsed parsed = parse(loadFixture("current_week.html"));
  EXPECT_EQ(parsed.result, 0);
  EXPECT_EQ(parsed.month, 2);
  EXPECT_EQ(parsed.day, 21);
  ASSERT_EQ(parsed.rowCount, 3);  // the link and cell before the heading are not read
  expectRow(parsed.rows[0], "1301", "琥珀精機", 1500, 1580.5, 1234.5, 1550, 15.3, 40, 1234567);
  // The open of 12.5 lies far below the low of 790 and is stored all the same: the parser copies
  // what the cells say and does not compare prices with each other. The volume is at the 32-bit
  // limit.
  expectRow(parsed.rows[1], "1332", "Quillmere Systems", 12.5, 820, 790, 805, 0, 0, 2147483647);
  expectRow(parsed.rows[2], "1377", "翡翠フーズ", 3010, 3100, 2990, 3095, 8, 12.5, 12);
  // The name keeps the page's Shift_JIS bytes.
  EXPECT_STREQ(parsed.rows[0].name, sjis("琥珀精機").c_str());
  // The same page asked for as the previous week has no heading.
  EXPECT_EQ(parse(loadFixture("current_week.html"), 1).result, -1);
}

TEST(ParseWeekPageTest, PreviousWeekFixtureWithSecondLinkKind) {
  Parsed parsed = parse(loadFixture("previous_week.html"), 1);
  EXPECT_EQ(parsed.result, 0);
  EXPECT_EQ(parsed.month, 2);
  EXPECT_EQ(parsed.day, 14);
  ASSERT_EQ(parsed.rowCount, 2);
  expectRow(parsed.rows[0], "2201", "ＮＥＯ銀杏製作所", 2000, 2150, 1980, 2100, 21.4, 60, 456700);
  expectRow(parsed.rows[1], "2269", "月影ケミカル", 455.5, 470, 450, 468.5, 9.9, 5.5, 88000);
  // The same page read for the wrong period gives nothing, because its heading is not one of the
  // current week's. The date stays unset as well, so a caller cannot mistake it for the date of
  // the period asked for.
  Parsed asCurrent = parse(loadFixture("previous_week.html"), 0);
  EXPECT_EQ(asCurrent.result, -1);
  EXPECT_EQ(asCurrent.month, kUnset);
}

// First-kind rows are read while any follow; a second-kind row that stands
// before a first-kind row is skipped; after the last first-kind row the
// second-kind rows are read.
TEST(ParseWeekPageTest, MixedLinkKindsFixture) {
  Parsed parsed = parse(loadFixture("mixed_links.html"));
  EXPECT_EQ(parsed.result, 0);
  EXPECT_EQ(parsed.month, 6);
  EXPECT_EQ(parsed.day, 13);
  ASSERT_EQ(parsed.rowCount, 4);
  expectRow(parsed.rows[0], "3001", "第一の行", 101, 102, 103, 104, 10.1, 1, 1100);
  expectRow(parsed.rows[1], "3003", "第三の行", 301, 302, 303, 304, 30.3, 3, 3300);
  expectRow(parsed.rows[2], "3004", "Fennwood Works", 401, 402, 403, 404, 40.4, 4, 4400);
  expectRow(parsed.rows[3], "3005", "第五の行", 501, 502, 503, 504, 50.5, 5, 5500);
}

TEST(ParseWeekPageTest, IncompleteLastRowFixture) {
  // A dropped row does not make the parse fail: the result is 0 as long as at least one complete
  // row was read, and the rows before the faulty one stay as they are.
  Parsed parsed = parse(loadFixture("incomplete_last_row.html"));
  EXPECT_EQ(parsed.result, 0);
  ASSERT_EQ(parsed.rowCount, 3);
  expectRow(parsed.rows[0], "4001", "一番銘柄", 11, 12, 13, 14, 1.5, 1.25, 100);
  expectRow(parsed.rows[1], "4002", "二番銘柄", 21, 22, 23, 24, 2.5, 2.25, 200);
  expectRow(parsed.rows[2], "4003", "三番銘柄", 31, 32, 33, 34, 3.5, 3.25, 300);
}

// An empty value cell directly followed by the next one: its field takes the
// next cell's text and every later field shifts, so the row runs out of
// cells before the next row's link and is dropped (the first and the last
// row); the rows between come out whole.
TEST(ParseWeekPageTest, EmptyCellsFixture) {
  Parsed parsed = parse(loadFixture("empty_cells.html"));
  EXPECT_EQ(parsed.result, 0);
  ASSERT_EQ(parsed.rowCount, 2);
  expectRow(parsed.rows[0], "5002", "食われる行", 2000, 2100, 1900, 2050, 20, 30, 20000);
  expectRow(parsed.rows[1], "5003", "続く行", 300, 310, 290, 305, 7.5, 3, 3000);
}

// Line breaks between tags are text: a cell whose first run is a line break
// stores 0, and so does a dash or any text without digits. The second row's
// code is the line break after its link, nothing once tidied, so the row is
// dropped rather than written as a bare line feed.
TEST(ParseWeekPageTest, LineBreaksFixture) {
  Parsed parsed = parse(loadFixture("line_breaks.html"));
  EXPECT_EQ(parsed.result, 0);
  EXPECT_EQ(parsed.month, 6);
  EXPECT_EQ(parsed.day, 13);
  ASSERT_EQ(parsed.rowCount, 1);
  expectRow(parsed.rows[0], "6001", "改行のある行", 0, 0, 0, 0, 0, 0, 0);
}

// ---------------------------------------------------------------------------
// Cell treatment, as a table: one row whose cell under test varies.

TEST(ParseWeekPageTest, CellTexts) {
  // For a price, only ASCII digits and points survive the filter and the number ends at a second
  // point: "-12.5" gives 12.5, "12.3.4" gives 12.3 and "1,580.5円" gives 1580.5. The volume is then
  // cut at the point and clamped, so "12.7" gives 12 and "2147483648" gives 2147483647. Text
  // without ASCII digits gives 0 and does not drop the row.
  struct Case {
    // Counted from 1, as on the page; the arrays below are indexed with one less.
    int cell;  // 1 to 9
    const char* text;
    double value;  // the stored field (volume as a double)
  } cases[] = {
      {1, "1,234.5", 1234.5},
      {1, "-12.5", 12.5},
      {1, "12.3.4", 12.3},
      {1, "－", 0},
      {1, "---", 0},
      {1, "\n", 0},
      {1, "&nbsp;", 0},
      {1, ".5", 0.5},
      {1, "5.", 5},
      {1, "1,580.5円", 1580.5},
      {1, "+3.2%", 3.2},
      {1, "１２３", 0},
      {2, "820", 820},
      {3, "790.5", 790.5},
      {4, "805", 805},
      {5, "－", 99},
      {6, "---", 99},
      {5, "\n", 99},
      {7, "15.3", 15.3},
      {7, "－", 0},
      {7, "---", 0},
      {7, "\n", 0},
      {7, "15.3倍", 15.3},
      {8, "40.00", 40},
      {8, "－", 0},
      {8, "---", 0},
      {9, "1,234,567", 1234567},
      {9, "99999999999", 2147483647},
      {9, "2147483647", 2147483647},
      {9, "2147483648", 2147483647},
      {9, "12.7", 12},
      {9, "－", 0},
      {9, "\n", 0},
      {9, "123,400 株", 123400},
      {9, "-5,000", 5000},
      {9, ".9", 0},
      {9, "1.2.3", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.cell) + ": " + c.text);
    // Each cell holds its own number, so a value that lands in the wrong field is recognised at
    // once: if cell 3 were skipped, the low would be 4 and not 3.
    std::vector<std::string> cells = {"1", "2", "3", "4", "5", "6", "7", "8", "9"};
    cells[c.cell - 1] = c.text;
    Parsed parsed =
        parse(sjis("<h2>週初からの動き（2/17～2/21）</h2>" + rowHtml("1301", "x", cells)));
    ASSERT_EQ(parsed.rowCount, 1);
    const QuoteRow& row = parsed.rows[0];
    // The fifth and sixth cells have no field in QuoteRow, so 99 stands in for them. The cases for
    // those cells show that their text neither drops the row nor shifts the others, which is what
    // the loop below checks.
    double fields[9] = {row.open,  row.high,     row.low,
                        row.close, 99,           99,
                        row.per,   row.dividend, static_cast<double>(row.volume)};
    EXPECT_DOUBLE_EQ(fields[c.cell - 1], c.value);
    for (int other = 1; other <= 9; ++other) {
      // All stored fields except the one under test must still hold their own cell number.
      if (other != c.cell && other != 5 && other != 6) {
        EXPECT_DOUBLE_EQ(fields[other - 1], other);
      }
    }
  }
}

TEST(ParseWeekPageTest, RowEndsAtEmptyNameOrCodeOrMissingCell) {
  const std::string heading = "<h2>週初からの動き（2/17～2/21）</h2>\n";
  const std::string good = rowHtml("1301", "琥珀精機", kPlainCells);
  struct Case {
    const char* what;
    // Added after a complete row, so the result stays 0 and the first row must be unharmed in
    // every case. The count tells whether the tail gave a row: the tails that lack a name, a code
    // or a ninth cell add nothing, and only the last one, which ends in a complete row, brings it
    // to 2.
    std::string tail;  // after one complete row
    int32_t rowCount;
  } cases[] = {
      {"a link and no text after it", "<a href=\"/nkd/company/?scode=1\"></a>", 1},
      {"a name and no code text after it", "<a href=\"/nkd/company/?scode=1\">名</a><span></span>",
       1},
      {"eight cells, then a row without cells",
       rowHtml("1302", "短い", {"1", "2", "3", "4", "5", "6", "7", "8"}) +
           "<a href=\"/nkd/company/?scode=1303\">次</a><span>1303</span>",
       1},
      {"an empty ninth cell at the end of the text",
       rowHtml("1302", "短い", {"1", "2", "3", "4", "5", "6", "7", "8"}) +
           "<td class=\"cmn-item\"></td>",
       1},
      // The short row's cells end at the next row's link: it is dropped,
      // and the next row comes out whole.
      {"eight cells, then a complete row",
       rowHtml("1302", "短い", {"1", "2", "3", "4", "5", "6", "7", "8"}) + good, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Parsed parsed = parse(sjis(heading + good + c.tail));
    EXPECT_EQ(parsed.result, 0);
    EXPECT_EQ(parsed.rowCount, c.rowCount);
    EXPECT_STREQ(parsed.rows[0].code, "1301");
  }
  // Picks the case of the short row followed by a complete one by its place in the table, so the
  // index has to follow if cases are added before it or reordered.
  Parsed shortRow = parse(sjis(heading + good + cases[4].tail));
  ASSERT_EQ(shortRow.rowCount, 2);
  expectRow(shortRow.rows[1], "1301", "琥珀精機", 1500, 1580, 1490, 1550, 15.3, 40, 123400);

  // A name followed at once by the next row's link, of either kind: the row
  // without a code is dropped, and the next one keeps its own name, code
  // and prices.
  for (bool marketsLinks : {false, true}) {
    SCOPED_TRACE(marketsLinks ? "markets links" : "nkd links");
    const std::string link = marketsLinks ? "<a href=\"/markets/company/?scode=1302\">"
                                          : "<a href=\"/nkd/company/?scode=1302\">";
    const std::string whole = rowHtml("1301", "琥珀精機", kPlainCells, marketsLinks);
    // Cuts off the row and header tags before the link. Their line breaks would otherwise stand
    // between the name and the next link and count as text, and the case of a link that follows at
    // once would not be tested.
    const std::string nextRow = whole.substr(whole.find("<a href"));
    // The link before the bare name has no closing tag, so the name's text runs right up to the
    // next link. If the search for the code went past that link, it would take the next row's name
    // as this row's code and that row would be lost.
    Parsed cut = parse(sjis(heading + good + link + "名だけの行" + nextRow));
    EXPECT_EQ(cut.result, 0);
    ASSERT_EQ(cut.rowCount, 2);
    expectRow(cut.rows[0], "1301", "琥珀精機", 1500, 1580, 1490, 1550, 15.3, 40, 123400);
    expectRow(cut.rows[1], "1301", "琥珀精機", 1500, 1580, 1490, 1550, 15.3, 40, 123400);
  }
}

// ---------------------------------------------------------------------------
// Faulty rows are dropped without touching their neighbours.

// A row with the given name and code texts, linked as stock 7100.
std::string rowParts(const std::string& name, const std::string& code,
                     const std::vector<std::string>& cells, bool marketsLink) {
  // The link's query is always 7100, apart from the code given, so a row can have an empty or
  // blank code text and still begin with a proper link.
  std::string html = "<tr>\n<th class=\"cmn-notes\" scope=\"row\">\n";
  html += marketsLink ? "<a href=\"/markets/company/?scode=7100\">"
                      : "<a href=\"/nkd/company/?scode=7100\">";
  html += name + "</a><span class=\"cmn-code\">" + code + "</span>\n</th>\n";
  return html + cellsHtml(cells) + "</tr>\n";
}

// One cell short of a complete row.
const std::vector<std::string> kEightCells = {"1", "2", "3", "4", "5", "6", "7", "8"};

// Three good rows, with a faulty one at the start, in the middle or at the
// end, for either link kind: the good rows come out exactly as without it.
TEST(ParseWeekPageTest, FaultyRowIsDroppedWithoutTouchingItsNeighbours) {
  // The html member is a plain function pointer, which lambdas without a capture convert to. Each
  // builds its faulty row for either link kind, so one table serves both rounds of the loop.
  struct Faulty {
    const char* what;
    std::string (*html)(bool marketsLink);
  } faultyRows[] = {
      {"eight cells", [](bool m) { return rowParts("短い行", "7100", kEightCells, m); }},
      {"no cells", [](bool m) { return rowParts("短い行", "7100", {}, m); }},
      {"eight cells, no blanks between tags",
       [](bool m) {
         // Built without line breaks between the tags, unlike rowParts. With those, an empty place
         // between two tags still yields a line break as text; here the search for the ninth cell
         // meets nothing before the next row.
         std::string html = m ? "<a href=\"/markets/company/?scode=7100\">"
                              : "<a href=\"/nkd/company/?scode=7100\">";
         html += "短い行</a><span>7100</span>";
         for (const std::string& cell : kEightCells) {
           html += "<td class=\"cmn-item\">" + cell + "</td>";
         }
         return html;
       }},
      {"empty name", [](bool m) { return rowParts("", "7100", kPlainCells, m); }},
      {"name of blanks and line ends",
       [](bool m) { return rowParts(" \r\n\t ", "7100", kPlainCells, m); }},
      {"empty code", [](bool m) { return rowParts("空の符号", "", kPlainCells, m); }},
      {"code of blanks and line ends",
       [](bool m) { return rowParts("空の符号", "\r\n \t", kPlainCells, m); }},
      {"a link and nothing else",
       [](bool m) {
         return std::string(m ? "<a href=\"/markets/company/?scode=7100\"></a>\n"
                              : "<a href=\"/nkd/company/?scode=7100\"></a>\n");
       }},
  };
  const std::string heading = "<h2>週初からの動き（2/17～2/21）</h2>\n";
  for (bool marketsLink : {false, true}) {
    // The hundreds digit differs from row to row, so a cell taken from a neighbour cannot pass for
    // the row's own: a high of 202 in the first row would point straight at the second.
    const std::string good[3] = {
        rowHtml("7001", "甲の行",
                {"101", "102", "103", "104", "+1", "+1.0", "10.1", "1.00", "1,100"}, marketsLink),
        rowHtml("7002", "Beta Works",
                {"201", "202", "203", "204", "+2", "+2.0", "20.2", "2.00", "2,200"}, marketsLink),
        rowHtml("7003", "丙の行",
                {"301", "302", "303", "304", "+3", "+3.0", "30.3", "3.00", "3,300"}, marketsLink),
    };
    for (const Faulty& faulty : faultyRows) {
      // The faulty row goes before the first good row, before the third, or, with 3, after the
      // last one. That covers a faulty row with no row before it, with rows on both sides, and
      // with none after it.
      for (int at : {0, 2, 3}) {
        SCOPED_TRACE(std::string(faulty.what) + (marketsLink ? ", markets links" : ", nkd links") +
                     ", before good row " + std::to_string(at));
        std::string page = heading;
        // Runs once more than there are good rows. The extra round adds no good row and exists to
        // append the faulty one at the end when the place is 3.
        for (int i = 0; i <= 3; ++i) {
          if (i == at) page += faulty.html(marketsLink);
          if (i < 3) page += good[i];
        }
        Parsed parsed = parse(sjis(page));
        EXPECT_EQ(parsed.result, 0);
        ASSERT_EQ(parsed.rowCount, 3);
        expectRow(parsed.rows[0], "7001", "甲の行", 101, 102, 103, 104, 10.1, 1, 1100);
        expectRow(parsed.rows[1], "7002", "Beta Works", 201, 202, 203, 204, 20.2, 2, 2200);
        expectRow(parsed.rows[2], "7003", "丙の行", 301, 302, 303, 304, 30.3, 3, 3300);
      }
    }
  }
}

// A row's cells end at the next link of either kind and at the table's end.
TEST(ParseWeekPageTest, ShortRowStopsAtTheOtherLinkKindAndTheTableEnd) {
  const std::string heading = "<h2>週初からの動き（2/17～2/21）</h2>\n";
  const std::string first = rowHtml("1301", "琥珀精機", kPlainCells);
  {
    SCOPED_TRACE("a short first-kind row before second-kind rows");
    // The row with eight cells is the last of the first link kind, so the next link of its own
    // kind does not exist. If only that kind ended a row, the ninth cell would come from stock
    // 2201 and the stored volume would be its open, 1500.
    Parsed parsed = parse(sjis(heading + first + rowParts("短い行", "7100", kEightCells, false) +
                               rowHtml("2201", "二の行", kPlainCells, true) +
                               rowHtml("2202", "三の行", kPlainCells, true)));
    ASSERT_EQ(parsed.rowCount, 3);
    EXPECT_STREQ(parsed.rows[0].code, "1301");
    expectRow(parsed.rows[1], "2201", "二の行", 1500, 1580, 1490, 1550, 15.3, 40, 123400);
    expectRow(parsed.rows[2], "2202", "三の行", 1500, 1580, 1490, 1550, 15.3, 40, 123400);
  }
  {
    SCOPED_TRACE("a short last row before a table of cells without links");
    // The second table holds a single cell with a 9 and no link. Without the stop at the table's
    // end, the short row would take it as its ninth cell and come out as a complete row with a
    // volume of 9.
    Parsed parsed =
        parse(sjis(heading + "<table>\n" + first + rowParts("短い行", "7100", kEightCells, false) +
                   "</tbody>\n</table>\n<table><tr>" + cellsHtml({"9"}) + "</tr></table>\n"));
    EXPECT_EQ(parsed.result, 0);
    ASSERT_EQ(parsed.rowCount, 1);
    expectRow(parsed.rows[0], "1301", "琥珀精機", 1500, 1580, 1490, 1550, 15.3, 40, 123400);
  }
  {
    SCOPED_TRACE("a page whose only rows are faulty");
    // The first row lacks a cell and the second a name, so nothing is stored and the result is -1.
    // The heading was accepted before the rows were read, so month and day are still set.
    Parsed parsed = parse(sjis(heading + rowParts("短い行", "7100", kEightCells, false) +
                               rowParts("", "7101", kPlainCells, false)));
    EXPECT_EQ(parsed.result, -1);
    EXPECT_EQ(parsed.rowCount, 0);
    EXPECT_EQ(parsed.month, 2);
    EXPECT_EQ(parsed.day, 21);
  }
}

// Names and codes lose the blanks, tabs, CRs and LFs at their ends; a run of
// those inside that holds a tab, CR or LF becomes one blank, as a browser
// shows it; plain blanks inside stay. Letters in codes are kept.
TEST(ParseWeekPageTest, NamesAndCodesAreTidiedToOneLine) {
  // The last case joins tidying and cutting. A name keeps at most 63 bytes and a code 15. After 62
  // letters the line break becomes a blank as byte 63, the cut falls behind it, and the blank now
  // at the end must go too, leaving 62 bytes. The code likewise shrinks from 14 digits and a blank
  // to 14 digits.
  struct Case {
    const char* what;
    std::string name;  // UTF-8, as it stands in the page
    std::string code;
    std::string keptName;  // UTF-8
    std::string keptCode;
  } cases[] = {
      {"line ends and tabs at the ends", "\r\n琥珀精機\t", "\t1301\r\n", "琥珀精機", "1301"},
      {"blanks at the ends", "  琥珀精機 ", " 1301  ", "琥珀精機", "1301"},
      {"CR LF inside", "琥珀\r\n精機", "1301", "琥珀 精機", "1301"},
      {"blanks around a line break", "琥珀 \n 精機", "1301", "琥珀 精機", "1301"},
      {"tabs inside", "琥珀\t\t精機", "13\t01", "琥珀 精機", "13 01"},
      {"each kind once", "a\nb\rc\td", "1\r\n3\n0\r1", "a b c d", "1 3 0 1"},
      {"plain blanks inside stay", "Quillmere  Systems", "1332", "Quillmere  Systems", "1332"},
      {"letter code", "新興銘柄", "130A", "新興銘柄", "130A"},
      {"letter code in small letters", "新興銘柄", "285a", "新興銘柄", "285a"},
      {"letters only", "新興銘柄", "ABCD", "新興銘柄", "ABCD"},
      {"a blank left at the cut", std::string(62, 'n') + "\r\nxyz", "12345678901234\t789",
       std::string(62, 'n'), "12345678901234"},
  };
  for (bool marketsLink : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (marketsLink ? ", markets link" : ", nkd link"));
      Parsed parsed = parse(sjis("<h2>週初からの動き（2/17～2/21）</h2>\n" +
                                 rowParts(c.name, c.code, kPlainCells, marketsLink)));
      ASSERT_EQ(parsed.rowCount, 1);
      EXPECT_EQ(std::string(parsed.rows[0].name), sjis(c.keptName));
      EXPECT_EQ(std::string(parsed.rows[0].code), c.keptCode);
      EXPECT_DOUBLE_EQ(parsed.rows[0].open, 1500);
      EXPECT_EQ(parsed.rows[0].volume, 123400);
    }
  }
}

// ---------------------------------------------------------------------------
// Mends: rows beyond 50, bounded texts.

TEST(ParseWeekPageTest, MoreThanFiftyRowsAreAllKept) {
  for (LinkKind kind : {LinkKind::kNkd, LinkKind::kMarkets}) {
    SCOPED_TRACE(kind == LinkKind::kNkd ? "nkd links" : "markets links");
    // Month 6 and day 13 expected below are the generator's defaults, since no date is set here.
    // The padding makes the page larger without adding rows.
    WeekPageSpec spec;
    spec.linkKind = kind;
    spec.stocks = madeUpStocks(137, 11);
    spec.paddingBytes = 20000;
    Parsed parsed = parse(sjis(generateWeekPage(spec)));
    EXPECT_EQ(parsed.result, 0);
    EXPECT_EQ(parsed.month, 6);
    EXPECT_EQ(parsed.day, 13);
    ASSERT_EQ(parsed.rowCount, 137);
    for (size_t i = 0; i < spec.stocks.size(); ++i) {
      const FakeStock& stock = spec.stocks[i];
      const QuoteRow& row = parsed.rows[i];
      SCOPED_TRACE(stock.code);
      // The generated code is a std::string, so this compares the characters of the stored array
      // and not its address.
      EXPECT_EQ(row.code, stock.code);
      EXPECT_EQ(nameOf(row), stock.name);
      // The oracle: atof / strtoll of the digits and points, in the C locale.
      auto digits = [](const std::string& text) {
        // Commas have to go before the library functions see the text, because both stop at the
        // first character that is not part of a number: atof would read "1,234.5" as 1.
        std::string kept;
        for (char c : text) {
          if ((c >= '0' && c <= '9') || c == '.') kept += c;
        }
        return kept;
      };
      EXPECT_DOUBLE_EQ(row.open, std::atof(digits(stock.cells[0]).c_str()));
      EXPECT_DOUBLE_EQ(row.high, std::atof(digits(stock.cells[1]).c_str()));
      EXPECT_DOUBLE_EQ(row.low, std::atof(digits(stock.cells[2]).c_str()));
      EXPECT_DOUBLE_EQ(row.close, std::atof(digits(stock.cells[3]).c_str()));
      // The index jumps from 3 to 6 because cells 4 and 5, counted from zero, are not stored.
      EXPECT_DOUBLE_EQ(row.per, std::atof(digits(stock.cells[6]).c_str()));
      EXPECT_DOUBLE_EQ(row.dividend, std::atof(digits(stock.cells[7]).c_str()));
      // Read into 64 bits so that a volume above the 32-bit limit keeps its true size here, and
      // the next line can tell whether the parser should have clamped it.
      long long volume = std::strtoll(digits(stock.cells[8]).c_str(), nullptr, 10);
      EXPECT_EQ(row.volume, volume > 2147483647LL ? 2147483647 : volume);
    }
  }
}

TEST(ParseWeekPageTest, FiveThousandRowsOfEitherKind) {
  for (LinkKind kind : {LinkKind::kNkd, LinkKind::kMarkets}) {
    WeekPageSpec spec;
    // The generator and the parse call must be given the same period. A page made for the previous
    // week carries that week's heading and would give no rows when read as the current week.
    spec.previousWeek = 1;
    spec.linkKind = kind;
    spec.stocks = madeUpStocks(5000, 13);
    Parsed parsed = parse(sjis(generateWeekPage(spec)), 1);
    ASSERT_EQ(parsed.rowCount, 5000);
    // Comparing the last row is enough to catch a lost or doubled row, since either would put
    // another stock at index 4999.
    EXPECT_EQ(parsed.rows[4999].code, spec.stocks[4999].code);
    EXPECT_EQ(nameOf(parsed.rows[4999]), spec.stocks[4999].name);
  }
}

TEST(ParseWeekPageTest, VectorIsReusedAcrossPages) {
  WeekPageSpec spec;
  spec.stocks = madeUpStocks(50, 12);
  std::string big = sjis(generateWeekPage(spec));
  // Shrinking keeps the first three stocks, so the small page's rows can be compared with the same
  // spec. Parsing the big page first makes sure that there are 50 old rows to get rid of.
  spec.stocks.resize(3);
  std::string small = sjis(generateWeekPage(spec));
  std::vector<QuoteRow> rows;
  rows.reserve(kRowsPerPage);
  // Taken after the reserve and before the first parse. The address must be the same after both
  // pages, which means that the parser may empty the vector but may not replace it or give up its
  // storage.
  const QuoteRow* storage = rows.data();
  int32_t month = 0, day = 0, rowCount = 0;
  ASSERT_EQ(parseWeekPage(big.c_str(), 0, &month, &day, &rowCount, rows), 0);
  EXPECT_EQ(rowCount, 50);
  ASSERT_EQ(parseWeekPage(small.c_str(), 0, &month, &day, &rowCount, rows), 0);
  EXPECT_EQ(rowCount, 3);
  EXPECT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows.data(), storage);  // no reallocation for up to 50 rows
  EXPECT_STREQ(rows[2].code, spec.stocks[2].code.c_str());
}

TEST(ParseWeekPageTest, LongNamesAreCutWithoutSplittingACharacter) {
  std::string kohaku40;
  for (int i = 0; i < 40; ++i) kohaku40 += "琥";
  std::string kanji = sjis(kohaku40);  // 80 bytes
  // The limit is 63 bytes, not characters. A kanji takes two bytes, so 31 of them fill 62 and byte
  // 63 would be half of the 32nd: 62 bytes are kept. One ASCII letter in front shifts the pairs so
  // that all 63 fit, while two letters leave room for 30 kanji, 62 bytes in all. Half-width
  // katakana are single bytes and fill 63.
  struct Case {
    const char* what;
    std::string name;  // Shift_JIS
    std::string kept;
  } cases[] = {
      {"63 ASCII bytes", std::string(63, 'n'), std::string(63, 'n')},
      {"64 ASCII bytes", std::string(64, 'n'), std::string(63, 'n')},
      {"600 ASCII bytes", std::string(600, 'n'), std::string(63, 'n')},
      {"40 kanji", kanji, kanji.substr(0, 62)},  // the 32nd would be split
      {"one byte then 40 kanji", "a" + kanji, "a" + kanji.substr(0, 62)},
      {"two bytes then 40 kanji", "ab" + kanji, "ab" + kanji.substr(0, 60)},
      {"half-width katakana", std::string(70, '\xb1'), std::string(63, '\xb1')},
      {"31 kanji, exactly 62 bytes", kanji.substr(0, 62), kanji.substr(0, 62)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The pieces are converted one by one because the name is already Shift_JIS. Converting the
    // finished page would treat its bytes as UTF-8 and spoil the byte counts that the test is
    // about.
    std::string page = sjis("<h2>週初からの動き（2/17～2/21）</h2>") +
                       "<a href=\"/nkd/company/?scode=1301\">" + c.name + "</a><span>1301</span>" +
                       sjis(cellsHtml(kPlainCells));
    Parsed parsed = parse(page);
    ASSERT_EQ(parsed.rowCount, 1);
    EXPECT_EQ(std::string(parsed.rows[0].name), c.kept);
    EXPECT_STREQ(parsed.rows[0].code, "1301");  // read from the right position
    EXPECT_DOUBLE_EQ(parsed.rows[0].open, 1500);
    EXPECT_EQ(parsed.rows[0].volume, 123400);
  }
}

TEST(ParseWeekPageTest, LongCodesAndCellsAreBounded) {
  const std::string heading = "<h2>週初からの動き（2/17～2/21）</h2>";
  std::vector<std::string> cells = kPlainCells;
  // The 511 digits kept are a 1 and 510 zeros, or 10 to the power of 510. That is beyond the
  // largest double, about 1.8 times 10 to the power of 308, so the stored PER is infinity and not
  // a clamped number.
  cells[6] = "1" + std::string(599, '0');  // a 600-byte PER: kept as 511 digits
  cells[8] = std::string(700, '9');        // a 700-byte volume
  std::string page = heading + "<a href=\"/nkd/company/?scode=1\">名</a><span>" +
                     std::string("12345678901234567890") + "</span>";
  for (const std::string& cell : cells) page += "<td class=\"cmn-item\">" + cell + "</td>";
  // The complete row at the end shows that the long texts were passed over to their ends: a scan
  // that went on from the cut would find leftover digits where it expects the next cell or link.
  page += rowHtml("1302", "次の行", kPlainCells);
  Parsed parsed = parse(sjis(page));
  ASSERT_EQ(parsed.rowCount, 2);
  EXPECT_STREQ(parsed.rows[0].code, "123456789012345");
  EXPECT_TRUE(std::isinf(parsed.rows[0].per));  // atof of 511 digits
  EXPECT_EQ(parsed.rows[0].volume, 2147483647);
  EXPECT_DOUBLE_EQ(parsed.rows[0].dividend, 40);
  EXPECT_STREQ(parsed.rows[1].code, "1302");
}

// ---------------------------------------------------------------------------
// extractText.

TEST(ExtractTextTest, WorkedExamples) {
  // The scan counts "<" as one deeper and ">" as one back, and copies what stands at depth 0. Once
  // something is copied, the next "<" ends the run and is the position returned. A ">" does not
  // end it but takes the depth to -1, which stops the copying: in the case with name in it, the
  // two bytes before the ">" are kept and name is skipped.
  struct Case {
    const char* text;
    const char* out;
    // Compared as text from the returned position to the end, so an empty string means that the
    // scan reached the terminator.
    const char* stopsAt;  // the rest of the text from the stop position
  } cases[] = {
      {"<td class=\"cmn-item\">12</td>", "12", "</td>"},
      {"<td><span>12</span></td>", "12", "</span></td>"},
      {"<td></td><td>7</td>", "7", "</td>"},
      {"<td>\n<b>5</b>", "\n", "<b>5</b>"},
      {"abc", "abc", ""},
      {"<b>abc", "abc", ""},
      {"", "", ""},
      {"<td></td>", "", ""},
      {"x\">name</a>", "x\"", "</a>"},
      {"&amp;<b>", "&amp;", "<b>"},
      {"a b\n c<x>d", "a b\n c", "<x>d"},
      {"<<a>>b<c>", "b", "<c>"},
      {">x<y>z", "y", ""},         // depth -1, then "<" brings it to 0 inside a tag
      {">>x<y<z>w>v<", "z", "<"},  // the "<" after the copied z ends the run
      {"<a>>x<y", "y", ""},        // depth -1 after "<a>>", so "<" brings it to 0
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    char out[kExtractSize];
    // Filled with a letter so that the terminator must come from extractText itself, also when
    // there is no text to copy.
    std::memset(out, 'Z', sizeof out);
    const char* stop = extractText(c.text, out);
    EXPECT_STREQ(out, c.out);
    EXPECT_STREQ(stop, c.stopsAt);
  }
}

TEST(ExtractTextTest, StartedAtTheEndReturnsTheSamePosition) {
  const char* text = "abc";
  // Starts with old content: an empty run must still end the buffer at its first byte, since
  // callers tell "no text" by that byte. The position returned is the one passed in and not one
  // behind it.
  char out[kExtractSize] = "junk";
  EXPECT_EQ(extractText(text + 3, out), text + 3);
  EXPECT_STREQ(out, "");
}

TEST(ExtractTextTest, JapaneseTextPassesWhole) {
  // The scan looks at single bytes, which works for Shift_JIS because the second byte of a
  // character is 0x40 or higher, while "<" is 0x3C and ">" is 0x3E. No half of a character can be
  // taken for the start or end of a tag.
  std::string text = sjis("<td>琥珀精機　ＡＢＣ</td>");
  char out[kExtractSize];
  extractText(text.c_str(), out);
  EXPECT_EQ(std::string(out), sjis("琥珀精機　ＡＢＣ"));
}

// Mend: a run over 511 bytes keeps its first 511 bytes, and the scan goes on
// to the run's end.
TEST(ExtractTextTest, LongRunKeepsItsFirst511BytesAndScansToItsEnd) {
  // The lengths lie on both sides of the limit of 511 text bytes plus the terminator, with one far
  // beyond it. At 511 the buffer is exactly full; at 512 the first byte is dropped.
  for (size_t length : {size_t{510}, size_t{511}, size_t{512}, size_t{513}, size_t{5000}}) {
    SCOPED_TRACE(length);
    std::string run;
    // The letters change from byte to byte, so a run that lost bytes in the middle or kept its end
    // in place of its start would not compare equal.
    for (size_t i = 0; i < length; ++i) run += static_cast<char>('a' + i % 26);
    std::string text = "<p>" + run + "</p>tail";
    // Sixteen bytes more than extractText may use. They keep their fill letter, and the first of
    // them shows whether the terminator was written one place too far.
    char out[kExtractSize + 16];
    std::memset(out, 'Z', sizeof out);
    const char* stop = extractText(text.c_str(), out);
    // The 3 is the length of the opening tag, so the stop is the "<" right after the run, even
    // when most of the run was not copied.
    EXPECT_EQ(stop, text.c_str() + 3 + length);
    size_t kept = length < 511 ? length : 511;
    EXPECT_EQ(std::string(out), run.substr(0, kept));
    EXPECT_EQ(out[kExtractSize], 'Z');  // nothing written past the 512 bytes
  }
}

// ---------------------------------------------------------------------------
// The three filters.

struct FilterCase {
  std::string in;
  std::string out;
};

// The filters change the text in place and find its end by the terminator, so each input is copied
// into a writable buffer with a zero byte added. For an empty input that byte is the whole buffer.
void runFilter(void (*filter)(char*), const std::vector<FilterCase>& cases) {
  for (const FilterCase& c : cases) {
    SCOPED_TRACE(c.in);
    std::vector<char> text(c.in.begin(), c.in.end());
    text.push_back('\0');
    filter(text.data());
    EXPECT_EQ(std::string(text.data()), c.out);
  }
}

TEST(FilterTest, BlankNonDigits) {
  // Bytes are replaced one for one, so the length does not change. The heading starts with eight
  // two-byte characters, which gives 16 blanks; the slash gives one, and the wave dash and the
  // closing parenthesis two each. Blanking and not removing keeps the numbers apart, where "2/17"
  // would otherwise become 217.
  runFilter(blankNonDigits,
            {
                {"a1,2b", " 1 2 "},
                {"", ""},
                {"0123456789", "0123456789"},
                {sjis("１２"), "    "},  // full-width digits are no digits
                {sjis("週初からの動き（2/17～2/21）"), std::string(16, ' ') + "2 17  2 21  "},
                {"-1.5", " 1 5"},
            });
}

TEST(FilterTest, KeepDigitsAndPoint) {
  // Bytes are removed here, so the text closes up and "1,234.5" becomes one number. Points are not
  // counted: "12.3.4" passes unchanged, and the conversion that follows ends the number at the
  // second point. Signs are lost, so a negative text gives a positive value.
  runFilter(keepDigitsAndPoint, {
                                    {"1,234.5", "1234.5"},
                                    {"+3.2%", "3.2"},
                                    {"abc", ""},
                                    {"", ""},
                                    {"-12.5", "12.5"},
                                    {"12.3.4", "12.3.4"},
                                    {sjis("1,234株"), "1234"},
                                    {sjis("－"), ""},
                                    {"\n", ""},
                                    {" 1 2 ", "12"},
                                });
}

TEST(FilterTest, StripSignsAndCommas) {
  // Blanks and pluses in front are skipped and commas dropped, but a blank after the first kept
  // byte ends the text: "1,2 3" gives 12 and not 123, and a unit after a blank is cut off. A minus
  // stays, unlike in keepDigitsAndPoint.
  runFilter(stripSignsAndCommas, {
                                     {"  ++ +1", "1"},
                                     {sjis(" +1,234 株"), "1234"},
                                     {"1,2 3", "12"},
                                     {"-5,000", "-5000"},
                                     {"", ""},
                                     {"+-1", "-1"},
                                     {"   ", ""},
                                     {"1234567", "1234567"},
                                     {",,1,,", "1"},
                                     {"12.7", "12.7"},
                                 });
}

// ---------------------------------------------------------------------------
// Number conversions.

TEST(NumberTextTest, DecimalFromTextGivesAtofResults) {
  // Three magnitudes that a double cannot hold in the usual way: 400 nines overflow to infinity, a
  // 5 behind 400 zeros becomes 0, and a 5 behind 320 zeros is still kept with reduced precision.
  std::string hugeNumber(400, '9');
  std::string tinyNumber = "0." + std::string(400, '0') + "5";
  std::string denormal = "0." + std::string(320, '0') + "5";
  const std::string texts[] = {
      "",         ".",        "..5",    ".5",     "5.",   "12.3.4",
      "0",        "00012",    "1234.5", "1580.5", "0.1",  "40.00",
      "1.5e3",    "1,5",      " 7",     "-2.5",   "+2.5", "123456789012345678901234567890",
      hugeNumber, tinyNumber, denormal};
  for (const std::string& text : texts) {
    SCOPED_TRACE(text.substr(0, 40));
    double expected = std::atof(text.c_str());
    double got = decimalFromText(text.c_str());
    // The one place where atof is not the model: it would read the exponent and give 1500, whereas
    // decimalFromText stops at the letter. The cell filter removes letters before the conversion.
    if (text == "1.5e3") expected = 1.5;  // exponents are not read (never reach it)
    EXPECT_EQ(got, expected);
  }
}

// Prices of every width up to and past fifteen digits, with up to
// seventeen decimals, leading zeros and signs: the very double the
// library's correctly rounded from_chars gives for the digits, the sign of
// zero included.
TEST(NumberTextTest, DecimalFromTextGivesTheNearestDoubleForEveryPrice) {
  std::vector<std::string> numbers;
  // A fixed start gives the same numbers on every run, so a failure can be repeated.
  uint64_t state = 12345;
  auto next = [&state] {
    state = state * 6364136223846793005u + 1442695040888963407u;
    // Drops the low 33 bits and keeps the upper 31. In a generator that wraps at a power of two
    // the low bits repeat after short periods, and taking them modulo a small number would give a
    // regular pattern.
    return state >> 33;
  };
  for (int i = 0; i < 30000; ++i) {
    // From 0 to 11 digits before the point and from 0 to 17 behind it. Both can be 0, which leaves
    // an empty text or a lone point.
    int wholeDigits = static_cast<int>(next() % 12);
    int decimals = static_cast<int>(next() % 18);
    std::string number = i % 11 == 0 ? "0" : "";
    for (int d = 0; d < wholeDigits; ++d) number += static_cast<char>('0' + next() % 10);
    if (decimals > 0 || i % 5 == 0) number += '.';
    for (int d = 0; d < decimals; ++d) number += static_cast<char>('0' + next() % 10);
    numbers.push_back(number);
  }
  for (const char* number : {"0", "0.0", "0.000", "999999999999999", "9999999999999999",
                             "0.0000000000000001", "1.0000000000000000000001", ".5", "5."}) {
    numbers.push_back(number);
  }
  for (const std::string& number : numbers) {
    double magnitude = 0;
    // from_chars reports an error for a text without a digit and leaves its output alone, so the
    // magnitude stays at the 0 expected for an empty text or a lone point.
    if (number.find_first_of("0123456789") != std::string::npos) {
      std::from_chars(number.data(), number.data() + number.size(), magnitude,
                      std::chars_format::fixed);
    }
    for (bool negative : {false, true}) {
      double expected = negative ? -magnitude : magnitude;
      double got = decimalFromText(((negative ? "-" : "") + number).c_str());
      // Bytes are compared because 0.0 and -0.0 are equal to the == operator. For "-0.0" the
      // expected value is negative zero, and a conversion that lost the sign would go unnoticed
      // otherwise.
      ASSERT_EQ(std::memcmp(&got, &expected, sizeof got), 0) << number << ": " << got;
    }
  }
}

TEST(NumberTextTest, DecimalFromTextIgnoresTheLocale) {
  // German and French number formats use a comma as the decimal point, so a conversion that
  // followed the locale would stop at the point in "1234.5" and read past the comma in "1234,5".
  const char* locales[] = {"de_DE.UTF-8", "de_DE", "fr_FR.UTF-8", "C.UTF-8"};
  const char* old = std::setlocale(LC_NUMERIC, nullptr);
  // Copied into a string because the text returned by setlocale may be overwritten by the calls in
  // the loop.
  std::string saved = old ? old : "C";
  for (const char* name : locales) {
    // Locales that are not installed are skipped, so the test does not depend on the machine,
    // though it checks fewer of them there.
    if (std::setlocale(LC_NUMERIC, name) == nullptr) continue;
    EXPECT_DOUBLE_EQ(decimalFromText("1234.5"), 1234.5) << name;
    EXPECT_DOUBLE_EQ(decimalFromText("1234,5"), 1234) << name;
  }
  // The setting belongs to the whole process. Left changed, it would alter what atof returns in
  // other tests that use it as their model.
  std::setlocale(LC_NUMERIC, saved.c_str());
}

TEST(NumberTextTest, IntegerFromTextClampsTo32Bits) {
  // The conversion skips leading blanks, takes a sign and stops at the first byte that is no
  // digit, so "  +42x" gives 42 and "x42" gives 0. Both ends are clamped. The text of 32 nines
  // does not fit 64 bits either, so the limit must hold while the digits are being added up, and
  // leading zeros must not count towards it.
  struct Case {
    const char* text;
    int32_t value;
  } cases[] = {
      {"", 0},
      {"0", 0},
      {"1234567", 1234567},
      {"12.7", 12},
      {".9", 0},
      {"2147483647", 2147483647},
      {"2147483648", 2147483647},
      {"99999999999", 2147483647},
      {"99999999999999999999999999999999", 2147483647},
      {"-2147483648", std::numeric_limits<int32_t>::min()},
      {"-99999999999", std::numeric_limits<int32_t>::min()},
      {"-5000", -5000},
      {"  +42x", 42},
      {"x42", 0},
      {"0000000000000000000012", 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(integerFromText(c.text), c.value);
  }
}

// ---------------------------------------------------------------------------
// The one-pass reading of value cells against the long way.

// The texts that the cell readers take or leave, and the reading that the
// filters and the conversions give for each: the very bits.
struct CellReading {
  // Both readings are made for every text, whichever cell it comes from, so one text tests the
  // price reader and the volume reader together.
  double decimal;
  int32_t volume;
};

CellReading readTheLongWay(const std::string& text) {
  std::vector<char> buffer(text.begin(), text.end());
  buffer.push_back('\0');
  // This must come first. It removes the minus and the commas, so "-5,000" reads as 5000 for both
  // values. The decimal is taken before the same buffer goes through the second filter and the
  // integer conversion: "1,234.5" gives 1234.5 and a volume of 1234.
  keepDigitsAndPoint(buffer.data());
  CellReading reading;
  reading.decimal = decimalFromText(buffer.data());
  stripSignsAndCommas(buffer.data());
  reading.volume = integerFromText(buffer.data());
  return reading;
}

// Stricter than ==: it tells 0.0 from -0.0 and notices a difference in the last bit, which a
// comparison with a tolerance would let pass.
bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Every text over a small alphabet up to five bytes, prices of every width
// with commas, values near a half-way point between two doubles, and texts
// with the bytes the readers leave to the long way.
std::vector<std::string> cellTextSweep() {
  std::vector<std::string> texts;
  const char alphabet[] = {'0', '1', '5', '9', ',', '.', '+', ' '};
  std::vector<std::string> level = {""};
  // Each round adds one of the eight characters to every text of the round before: 8, 64, 512,
  // 4096 and 32768 texts, 37448 in all. The empty text is the seed and is not in the result.
  for (int length = 1; length <= 5; ++length) {
    std::vector<std::string> next;
    for (const std::string& text : level) {
      for (char c : alphabet) next.push_back(text + c);
    }
    texts.insert(texts.end(), next.begin(), next.end());
    level.swap(next);
  }
  uint64_t state = 777;
  auto random = [&state](uint64_t range) {
    state = state * 6364136223846793005u + 1442695040888963407u;
    return (state >> 33) % range;
  };
  for (int i = 0; i < 20000; ++i) {
    std::string text;
    // Lengths from 1 to 36 go past the 32 and 33 digit texts added at the end.
    int length = 1 + static_cast<int>(random(36));
    for (int j = 0; j < length; ++j) {
      uint64_t pick = random(20);
      // Of 20 picks, 14 give a digit, 3 a comma and 3 a point, so most texts are number-like but
      // many have a second point or commas in odd places.
      text += pick < 14 ? static_cast<char>('0' + random(10)) : pick < 17 ? ',' : '.';
    }
    texts.push_back(text);
  }
  // 9007199254740993 is 2 to the power of 53 plus 1 and lies exactly between two doubles, as does
  // 4503599627370497.5. A reading that rounds twice, or rounds such a tie the wrong way, ends one
  // bit off. The pairs of nines and round numbers stand at the digit counts where a reader may
  // stop taking the text.
  for (const char* text : {"2.675",
                           "1.005",
                           "0.15",
                           "0.3",
                           "0.30000000000000004",
                           "9007199254740993",
                           "900719925474099.3",
                           "4503599627370497.5",
                           "999999999999999",
                           "9999999999999999",
                           "999,999,999,999,999",
                           "1,000,000,000,000,000",
                           "0.000000000000001",
                           "0.0000000000000001",
                           "123456789012345.6",
                           "12345678901234.56",
                           "2147483647",
                           "2147483648",
                           "2,147,483,647",
                           "2,147,483,648",
                           "99,999,999,999,999,999",
                           "999999999999999999",
                           "9999999999999999999",
                           "000000000000000000000000000012.5",
                           "12.",
                           ".12",
                           ".",
                           ",",
                           ",,",
                           "1..2",
                           "1.2.",
                           "1,2.3,4",
                           "-1",
                           "+1",
                           "1e5",
                           "0x1A",
                           "\xe2\x88\x92\x31",
                           "1\t",
                           "\n1",
                           "12%",
                           "1,500\xe5\x86\x86"}) {
    texts.push_back(text);
  }
  // The number of digits rises by one from this text to the next, with no comma or point that
  // could make either be refused for another reason.
  texts.push_back(std::string(32, '1'));
  texts.push_back(std::string(33, '1'));
  texts.push_back("0." + std::string(30, '0') + "1");
  return texts;
}

TEST(NumberTextTest, CellReadersGiveTheFiltersReadingToTheBit) {
  int decimalsTaken = 0, volumesTaken = 0;
  for (const std::string& text : cellTextSweep()) {
    SCOPED_TRACE("\"" + text + "\"");
    CellReading expected = readTheLongWay(text);
    const char* begin = text.data();
    const char* end = begin + text.size();
    // A negative start value cannot be the result of a reading, because no sign survives the
    // filters. If the reader declines, the value must still be there: a caller then reads the same
    // cell the long way and must not find a half-written number.
    double decimal = -123.0;
    if (decimalFromCellText(begin, end, &decimal)) {
      ++decimalsTaken;
      ASSERT_TRUE(sameBits(decimal, expected.decimal)) << decimal << " " << expected.decimal;
    } else {
      ASSERT_EQ(decimal, -123.0);  // left alone
    }
    int32_t volume = -123;
    if (integerFromCellText(begin, end, &volume)) {
      ++volumesTaken;
      ASSERT_EQ(volume, expected.volume);
    } else {
      ASSERT_EQ(volume, -123);
    }
  }
  // The usual forms are taken; what a reader leaves is read the long way.
  struct Case {
    const char* text;
    bool decimalTaken, volumeTaken;
  } cases[] = {
      {"1,234.5", true, true},
      {"13,754", true, true},
      {"0", true, true},
      {"3,262,000", true, true},
      {"999999999999999", true, true},
      {"9999999999999999", false, true},
      {"1.2.3", false, true},
      {".", false, true},
      {"+992", false, false},
      {"-1.95", false, false},
      {" 12", false, false},
      {"12 ", false, false},
      {"1234567890123456789", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    double decimal;
    int32_t volume;
    const char* end = c.text + std::strlen(c.text);
    EXPECT_EQ(decimalFromCellText(c.text, end, &decimal), c.decimalTaken);
    EXPECT_EQ(integerFromCellText(c.text, end, &volume), c.volumeTaken);
  }
  // Declining is allowed, so readers that refused every text would pass the loop above. These two
  // limits make sure that a large share of the sweep was compared.
  EXPECT_GT(decimalsTaken, 10000);
  EXPECT_GT(volumesTaken, 10000);
}

// The long way for a page of one row: each value cell found by its marker and
// its text taken by extractText, then filtered and converted. For pages with
// no other row and no table end, which is the parser's general reading.
struct RowReading {
  // Becomes true only after the ninth cell, so an early return means that the parser has to drop
  // the row.
  bool complete = false;
  double values[9] = {};  // volume in [8]
  int32_t volume = 0;
};

// Takes the byte offset at which the cells begin, past the name and code. It knows nothing of
// links or table ends, so a page with either after that offset would give another reading than the
// parser.
RowReading readRowTheLongWay(const std::string& page, size_t cellsFrom) {
  RowReading reading;
  size_t position = cellsFrom;
  for (int cell = 1; cell <= 9; ++cell) {
    // The marker stops before the closing quote, so a class that goes on after "cmn-item" is found
    // as well.
    size_t at = page.find("<td class=\"cmn-item", position);
    if (at == std::string::npos) return reading;
    char out[kExtractSize];
    // Starts at the "<" of the cell's own tag, which takes the depth to 1 and its ">" back to 0,
    // so the text copied is the one behind the tag.
    const char* stop = extractText(page.c_str() + at, out);
    // Without text up to the end of the page, the row is incomplete. A line break is text, though,
    // and passes this check to be read as 0.
    if (out[0] == '\0') return reading;
    // The next search starts where this text ended, not at the end of this cell. An empty cell
    // followed at once by another has taken that one's text, so the second cell is used up and the
    // later values move forward by one.
    position = static_cast<size_t>(stop - page.c_str());
    CellReading cellReading = readTheLongWay(out);
    reading.values[cell - 1] = cellReading.decimal;
    if (cell == 9) reading.volume = cellReading.volume;
  }
  reading.complete = true;
  return reading;
}

void expectSameAsTheLongWay(const std::string& page, size_t cellsFrom) {
  RowReading expected = readRowTheLongWay(page, cellsFrom);
  Parsed parsed = parse(page);
  // Fatal, because the lines below use the first row. It ends this helper but not the test that
  // called it.
  ASSERT_EQ(parsed.rowCount, expected.complete ? 1 : 0);
  if (!expected.complete) return;
  const QuoteRow& row = parsed.rows[0];
  EXPECT_STREQ(row.code, "1301");
  const double got[] = {row.open, row.high, row.low, row.close, row.per, row.dividend};
  // The places of the six decimal fields among the nine cells, counted from zero: 4 and 5 are not
  // stored and 8 is the volume, which is compared on its own.
  const int fields[] = {0, 1, 2, 3, 6, 7};
  for (int i = 0; i < 6; ++i) {
    EXPECT_TRUE(sameBits(got[i], expected.values[fields[i]]))
        << "cell " << fields[i] + 1 << ": " << got[i] << " " << expected.values[fields[i]];
  }
  EXPECT_EQ(row.volume, expected.volume);
}

// A page of one row with the given value cells (whole cells, tags included).
std::string oneRowPage(const std::vector<std::string>& cells, const char* between,
                       size_t* cellsFrom) {
  // The heading and the name are converted one by one and the cells are added as they are, so a
  // test can pass raw Shift_JIS bytes. The offset is measured in the converted page, where a kanji
  // counts two bytes.
  std::string page = sjis("<h2>週初からの動き（2/17～2/21）</h2>\n<table>\n") +
                     "<tr><th><a href=\"/nkd/company/?scode=1301\">" + sjis("名") +
                     "</a><span class=\"cmn-code\">1301</span></th>\n";
  *cellsFrom = page.size();
  for (const std::string& cell : cells) page += cell + between;
  return page + "</tr>\n";
}

// Wraps the text as it is. Tags or stray brackets in it become part of the page, which several
// tests rely on.
std::string valueCell(const std::string& text) {
  return "<td class=\"cmn-item_number\">" + text + "</td>";
}

TEST(ParseWeekPageTest, CellsReadInOnePassAsTheLongWayReadsThem) {
  const std::string longDigits = "1" + std::string(599, '0');
  const std::string cellTexts[] = {"1,234.5",
                                   "13,754",
                                   "0",
                                   "0.0",
                                   ".5",
                                   "5.",
                                   "12.3.4",
                                   "1.2.3",
                                   "+992",
                                   "-1.95",
                                   "+3.2%",
                                   " 1,500",
                                   "1,500 ",
                                   "\t12\n",
                                   "\n",
                                   "",
                                   "&nbsp;",
                                   "&#49;2",
                                   "1&amp;2",
                                   "<span class=\"cmn-plus\">+992</span>",
                                   "<span class=\"cmn-minus\">-1.95</span>",
                                   "<span></span>7",
                                   "<b><i><u><s>5</s></u></i></b>",
                                   "<b>12</b>.5",
                                   "12<br>34",
                                   "1>2",
                                   "<span title=\"a<b\">5</span>",
                                   "<<b>>5",
                                   ">5",
                                   "1 2",
                                   sjis("１２３"),
                                   sjis("－"),
                                   sjis("1,500円"),
                                   "999999999999999",
                                   "9999999999999999",
                                   "9007199254740993",
                                   "123456789012345678901234567890",
                                   "0.1000000000000000055511151231257827",
                                   "2.675",
                                   "4503599627370497.5",
                                   "2147483647",
                                   "2147483648",
                                   "99,999,999,999,999,999",
                                   longDigits,
                                   std::string(511, '7'),
                                   std::string(512, '7'),
                                   std::string(700, '9'),
                                   "1." + std::string(520, '3'),
                                   ",,,",
                                   ".",
                                   ",",
                                   "12,34.5,6",
                                   "1e5",
                                   "0x10"};
  const std::string plain[9] = {"1", "2", "3", "4", "5", "6", "7", "8", "9"};
  // What stands between the cells decides what an empty cell means. With a line break, that break
  // is its text and it reads as 0. With nothing, it takes the text of the next cell and the row
  // ends up short.
  for (const char* between : {"", "\n"}) {
    for (const std::string& text : cellTexts) {
      // Places 0 to 8 put the text into one cell and 9 into all nine. Nine empty cells with
      // nothing between them show why the last is useful: the first search runs through every tag
      // to the line break at the end, no second cell is found, and both readings must drop the
      // row.
      for (int position = 0; position <= 9; ++position) {  // 9: in every cell
        SCOPED_TRACE("\"" + text.substr(0, 40) + "\" in cell " + std::to_string(position + 1));
        std::vector<std::string> cells;
        for (int cell = 0; cell < 9; ++cell) {
          cells.push_back(valueCell(position == 9 || position == cell ? text : plain[cell]));
        }
        size_t cellsFrom;
        std::string page = oneRowPage(cells, between, &cellsFrom);
        expectSameAsTheLongWay(page, cellsFrom);
      }
    }
  }
}

// Cells whose own tags are out of the usual: a "<" or ">" inside the tag,
// a tag never closed, a cell without its end tag, a page cut anywhere.
TEST(ParseWeekPageTest, CellsOfOddMakeUpAndCutPagesAsTheLongWayReadsThem) {
  // In the first cell the "<" in the title opens a second level that is not closed again, so no
  // text is copied up to the page's end and the row is incomplete. In the second, the ">" in the
  // title ends the tag early: the text is the rest of the title, which has no digits and reads as
  // 0.
  const std::string oddCells[] = {
      "<td class=\"cmn-item\" title=\"a<b\">5</td>",
      "<td class=\"cmn-item\" title=\"a>b\">5</td>",
      "<td class=\"cmn-item\">5",
      "<td class=\"cmn-item\"><span>5</span>",
      "<td class=\"cmn-item\"><span class=\"x\"",
      "<td class=\"cmn-item\"><span><span><span><span><span>5</span></span></span></span></span>",
      "<td class=\"cmn-item\"></td>",
      "<td class=\"cmn-item\">></td>",
      "<td class=\"cmn-itemX\" >1,234</td>",
  };
  const std::string plain[9] = {"1,500", "1,580", "1,490", "1,550",  "+50",
                                "+3.33", "15.3",  "40.00", "123,400"};
  for (const std::string& odd : oddCells) {
    for (int position = 0; position < 9; ++position) {
      SCOPED_TRACE(odd + " in cell " + std::to_string(position + 1));
      std::vector<std::string> cells;
      for (int cell = 0; cell < 9; ++cell) {
        // The odd cells bring their own tags and are used as they are; only the plain ones are
        // wrapped.
        cells.push_back(cell == position ? odd : valueCell(plain[cell]));
      }
      size_t cellsFrom;
      std::string page = oneRowPage(cells, "\n", &cellsFrom);
      expectSameAsTheLongWay(page, cellsFrom);
    }
  }
  std::vector<std::string> cells;
  for (const std::string& text : plain) cells.push_back(valueCell(text));
  cells[4] = valueCell("<span class=\"cmn-plus\">+50</span>");
  size_t cellsFrom;
  const std::string page = oneRowPage(cells, "\n", &cellsFrom);
  // The cut starts where the cells begin, so heading, name and code are whole on every page, and
  // it goes up to the uncut page. A cut within the last number still leaves a complete row:
  // "123,4" at the page's end is read as a volume of 1234.
  for (size_t cut = cellsFrom; cut <= page.size(); ++cut) {
    SCOPED_TRACE("cut at " + std::to_string(cut));
    expectSameAsTheLongWay(page.substr(0, cut), cellsFrom);
  }
}

// A row boundary that stands where a cell's text would begin, right after
// the cell's tag or a tag within it, ends the row there: the row is dropped
// and the next one, if any, is read whole.
TEST(ParseWeekPageTest, RowBoundaryRightInsideACellEndsTheRow) {
  const std::string heading = "<h2>週初からの動き（2/17～2/21）</h2>\n";
  const std::string eight = cellsHtml({"1", "2", "3", "4", "5", "6", "7", "8"});
  const std::string head = "<a href=\"/nkd/company/?scode=1301\">名</a><span>1301</span>";
  // Follows the open cell with no line break in between. If the link did not end the row, the next
  // row's name would be taken as the ninth text, giving the short row a volume of 0 and losing the
  // next row. These pages have expected values of their own, since the long way knows no row ends.
  const std::string next =
      "<a href=\"/nkd/company/?scode=1302\">次の行</a><span>1302</span>" + cellsHtml(kPlainCells);
  const std::string nextMarkets =
      "<a href=\"/markets/company/?scode=1303\">三の行</a><span>1303</span>" +
      cellsHtml(kPlainCells);
  struct Case {
    const char* what;
    std::string page;
    int32_t rowCount;
    const char* lastCode;
  } cases[] = {
      {"next link right after the cell's tag",
       heading + head + eight + "<td class=\"cmn-item\">" + next, 1, "1302"},
      {"next link of the other kind after a span",
       heading + head + eight + "<td class=\"cmn-item\"><span>" + nextMarkets, 1, "1303"},
      {"table end right after the cell's tag",
       heading + head + eight + "<td class=\"cmn-item\"></table><table><tr>" + cellsHtml({"9"}), 0,
       ""},
      {"table end after a span",
       heading + head + eight + "<td class=\"cmn-item\"><span></table>" + cellsHtml({"9"}), 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Parsed parsed = parse(sjis(c.page));
    ASSERT_EQ(parsed.rowCount, c.rowCount);
    // With no rows there is no last element to look at, so the code in such a case is a mere
    // filler.
    if (c.rowCount > 0) {
      EXPECT_STREQ(parsed.rows.back().code, c.lastCode);
      EXPECT_DOUBLE_EQ(parsed.rows.back().open, 1500);
      EXPECT_EQ(parsed.rows.back().volume, 123400);
    }
  }
}

// A name and a code in tags of other make-ups than the usual are read as the
// general scan reads them: tags around or inside the text, a ">" in it, more
// tags than the one-pass reading follows, a link tag left open.
TEST(ParseWeekPageTest, NamesAndCodesInOddTagsReadAsUsual) {
  struct Case {
    const char* what;
    // Starts inside the link's tag, right after the "scode=" added below, so each text has to
    // close the quote and the tag itself. In the case that expects 99, the ">" after the name
    // stops the copying, the name's run ends at the next "<", and the search for the code starts
    // there, past the 1301.
    std::string html;  // from the link's query on
    const char* name;
    const char* code;
  } cases[] = {
      {"usual", "1\">Acme</a><span>1301</span>", "Acme", "1301"},
      {"no tag between", "1\">Acme</a>1301", "Acme", "1301"},
      {"name in a tag", "1\"><b>Acme</b></a><span>1301</span>", "Acme", "1301"},
      {"name in four tags", "1\"><b><i><u><s>Acme</s></u></i></b></a>1301", "Acme", "1301"},
      {"name in six tags", "1\"><b><i><u><s><q><em>Acme</em></q></s></u></i></b></a>1301", "Acme",
       "1301"},
      {"code in six tags", "1\">Acme</a><b><i><u><s><q><em>1301</em></q></s></u></i></b>", "Acme",
       "1301"},
      {"a \">\" in the name", "1\">Ac>me</a><span>1301</span>", "Ac", "1301"},
      {"a \">\" right after the name", "1\">Acme>1301</a>99<br>", "Acme", "99"},
      {"blanks and a line break", "1\">\n Acme\tWorks </a><span> 1301\r\n</span>", "Acme Works",
       "1301"},
      {"name of 600 bytes", "1\">" + std::string(600, 'n') + "</a><span>1301</span>",
       "nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn", "1301"},
  };
  for (bool marketsLink : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (marketsLink ? ", markets link" : ", nkd link"));
      std::string page =
          sjis("<h2>週初からの動き（2/17～2/21）</h2>\n") +
          (marketsLink ? "<a href=\"/markets/company/?scode=" : "<a href=\"/nkd/company/?scode=") +
          c.html + cellsHtml(kPlainCells);
      Parsed parsed = parse(page);
      ASSERT_EQ(parsed.rowCount, 1);
      EXPECT_STREQ(parsed.rows[0].name, c.name);
      EXPECT_STREQ(parsed.rows[0].code, c.code);
      EXPECT_EQ(parsed.rows[0].volume, 123400);
    }
    // A "<" inside the link's or the code's tag opens a tag within it: the
    // ">" that closes that tag leaves the scan inside a tag, so no text is
    // taken from there on and the row lacks its name or code.
    for (const char* html : {"1\" title=\"<\">Acme</a><span>1301</span>",
                             "1\">Acme</a><span title=\"<x\">1301</span>"}) {
      SCOPED_TRACE(html);
      std::string page =
          sjis("<h2>週初からの動き（2/17～2/21）</h2>\n") +
          (marketsLink ? "<a href=\"/markets/company/?scode=" : "<a href=\"/nkd/company/?scode=") +
          html + cellsHtml(kPlainCells);
      EXPECT_EQ(parse(page).rowCount, 0);
    }
  }
}

// Cells made at random from the pieces that matter to the readers.
TEST(ParseWeekPageTest, RandomCellsAsTheLongWayReadsThem) {
  // Single characters stand beside whole and half tags, an entity and runs of digits, so that
  // numbers are split by tags, brackets stay unbalanced, and joined digits can pass the limit for
  // the one-pass reading.
  const char* const pieces[] = {"1", "0",     "9",        ",",     ".",      "+",
                                "-", " ",     "\n",       "<b>",   "</b>",   "<span class=\"x\">",
                                ">", "&amp;", "\x89\x7e", "12345", "999999", "<",
                                "\t"};
  const size_t pieceCount = sizeof pieces / sizeof pieces[0];
  uint64_t state = 4242;
  auto random = [&state](uint64_t range) {
    state = state * 6364136223846793005u + 1442695040888963407u;
    return (state >> 33) % range;
  };
  for (int page = 0; page < 3000; ++page) {
    std::vector<std::string> cells;
    for (int cell = 0; cell < 9; ++cell) {
      std::string text;
      // From 0 to 5 pieces, so empty cells occur too; together with the choice of separator below
      // they cover both readings of an empty cell.
      int count = static_cast<int>(random(6));
      for (int i = 0; i < count; ++i) text += pieces[random(pieceCount)];
      cells.push_back(valueCell(text));
    }
    size_t cellsFrom;
    std::string text = oneRowPage(cells, random(2) == 0 ? "" : "\n", &cellsFrom);
    // Prints the cells of the failing page, so that the page can be turned into a fixed case.
    SCOPED_TRACE(text.substr(cellsFrom));
    expectSameAsTheLongWay(text, cellsFrom);
    // A fatal check in the helper leaves only the helper, so the loop has to stop itself;
    // otherwise one fault could be reported for thousands of pages.
    if (HasFatalFailure()) return;
  }
}

}  // namespace
