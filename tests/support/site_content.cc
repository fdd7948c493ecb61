/*
 * Answers HTTP request texts as the quote site would, with every page computed afresh from a
 * SiteContent. The request line gives market, week and page number; the market's stocks are made
 * from a seed or taken from the content, cut to one page's rows and handed to generateWeekPage,
 * and a header goes in front. Equal content and request give equal answers, so a test can ask
 * siteMarketStocks or sitePageStocks what a served page must hold. A second path rewrites the
 * finished page's rows into markup of another layout.
 */
#include "support/site_content.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>

namespace {

constexpr int kPreviousWeekSeed = 1000;
// Far enough apart that a week's previous-week seeds never meet another
// week's seeds.
constexpr int kWeekSeedStep = 2000;
const char kWeekPagePath[] = "/markets/kabu/historical/?";

// Days since 1970-01-01 of a civil date, and back (proleptic Gregorian).
long long daysFromCivil(int year, int month, int day) {
  // Years are counted from March, so January and February belong to the year before and a leap day
  // falls at the very end.
  year -= month <= 2;
  // An era is 400 years, or 146097 days. The -399 makes the division round down for negative
  // years, as -146096 does for days in civilFromDays.
  long long era = (year >= 0 ? year : year - 399) / 400;
  long long yearOfEra = year - era * 400;
  // (153 * m + 2) / 5 is the number of days before the m-th month after March: 0, 31, 61 and so
  // on. June 13 has m = 3, so 92 + 12 = 104.
  long long dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  long long dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + dayOfEra - 719468;
}

void civilFromDays(long long days, int* month, int* day, int* year = nullptr) {
  days += 719468;
  long long era = (days >= 0 ? days : days - 146096) / 146097;
  long long dayOfEra = days - era * 146097;
  // Takes out the leap days before dividing by 365. Without this the era's last day, 146096, would
  // fall in year 400; with it, 145999 / 365 gives 399.
  long long yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  long long dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  // Undoes the month formula: day 104 gives 522 / 153 = 3, which is June, and 104 - 92 + 1 = 13.
  long long monthIndex = (5 * dayOfYear + 2) / 153;
  *day = static_cast<int>(dayOfYear - (153 * monthIndex + 2) / 5 + 1);
  *month = static_cast<int>(monthIndex < 10 ? monthIndex + 3 : monthIndex - 9);
  if (year != nullptr) *year = static_cast<int>(yearOfEra + era * 400 + (*month <= 2 ? 1 : 0));
}

// The search goes on behind each match, so inserted text is never searched again. `from` must not
// be empty, or the loop would never end.
void replaceAll(std::string& text, const std::string& from, const std::string& to) {
  std::string out;
  out.reserve(text.size());
  size_t start = 0;
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, start)) {
    out.append(text, start, at - start);
    out += to;
    start = at + from.size();
  }
  out.append(text, start, std::string::npos);
  text.swap(out);
}

// Codes outside kSiteMarkets count as empty. Code 0 isn't in that list but stands for all markets
// together, so it is empty only when the content says so.
bool isEmptyMarket(const SiteContent& content, int siteCode) {
  if (std::find(content.emptyMarkets.begin(), content.emptyMarkets.end(), siteCode) !=
      content.emptyMarkets.end()) {
    return true;
  }
  return siteCode != 0 && std::find(std::begin(kSiteMarkets), std::end(kSiteMarkets), siteCode) ==
                              std::end(kSiteMarkets);
}

// The length is that of the UTF-8 bytes, not of the characters. `status` must be short enough for
// the whole header to fit the buffer.
std::string httpAnswer(const char* status, const std::string& body) {
  char header[256];
  std::snprintf(header, sizeof header,
                "HTTP/1.0 %s\r\nContent-Type: text/html; charset=UTF-8\r\n"
                "Content-Length: %zu\r\nConnection: close\r\n\r\n",
                status, body.size());
  return header + body;
}

std::string notFoundAnswer(const SiteContent& content) {
  std::string body = "<!DOCTYPE html>\n<html><head><title>404 Not Found</title></head><body>\n<!--";
  body.append(std::max<size_t>(content.paddingBytes, 10000), '-');
  body += "-->\n<h1>Not Found</h1>\n</body></html>\n";
  return httpAnswer("404 Not Found", body);
}

// The query values of a weekly page request line, or false when it is none.
bool parseRequest(const std::string& request, int* siteCode, int* previousWeek, int* page) {
  // Without a line end the position is npos, and the whole request is taken as the line.
  size_t lineEnd = request.find("\r\n");
  std::string line = request.substr(0, lineEnd);
  const std::string prefix = std::string("GET ") + kWeekPagePath;
  const std::string suffix = " HTTP/1.0";
  // The length test keeps prefix and suffix from overlapping, so the subtraction for the query
  // below can't wrap.
  if (line.compare(0, prefix.size(), prefix) != 0 || line.size() < prefix.size() + suffix.size() ||
      line.compare(line.size() - suffix.size(), suffix.size(), suffix) != 0) {
    return false;
  }
  std::string query = line.substr(prefix.size(), line.size() - prefix.size() - suffix.size());
  std::map<std::string, std::string> values;
  // The last pair sets `start` one past the size, which ends the loop. A pair without "=" is
  // passed over, and of two equal names the later one wins.
  for (size_t start = 0; start <= query.size();) {
    size_t end = query.find('&', start);
    if (end == std::string::npos) end = query.size();
    std::string pair = query.substr(start, end - start);
    size_t equals = pair.find('=');
    if (equals != std::string::npos) values[pair.substr(0, equals)] = pair.substr(equals + 1);
    start = end + 1;
  }
  // Digits only, so no sign or space passes, and at most six of them, so atoi can't overflow.
  auto number = [](const std::string& text, int* out) {
    if (text.empty() || text.size() > 6 ||
        text.find_first_not_of("0123456789") != std::string::npos) {
      return false;
    }
    *out = std::atoi(text.c_str());
    return true;
  };
  if (values["hp"] == "weekly") {
    *previousWeek = 0;
  } else if (values["hp"] == "weekly_p") {
    *previousWeek = 1;
  } else {
    return false;
  }
  // Market 0 is accepted but page 0 isn't, as pages count from 1. A missing name reads as an empty
  // text and fails in number().
  return number(values["ba"], siteCode) && number(values["hm"], page) && *page >= 1;
}

// Market 11 with a stockSeed of 0 gets seed 11 for the current week and 1011 for the previous one;
// after nextWeek these are 2011 and 3011.
uint32_t stockSeed(const SiteContent& content, int market, int previousWeek) {
  return static_cast<uint32_t>(market + (previousWeek ? kPreviousWeekSeed : 0) + content.stockSeed);
}

}  // namespace

SiteContent nextWeek(const SiteContent& content) {
  SiteContent next = content;
  // Going through day numbers carries the date over month and year ends: December 26 becomes
  // January 2 of the next year.
  long long friday = daysFromCivil(content.weekYear, content.weekMonth, content.weekDay) + 7;
  civilFromDays(friday, &next.weekMonth, &next.weekDay, &next.weekYear);
  next.stockSeed += kWeekSeedStep;
  return next;
}

// The content's date is the week's last day and the heading begins four days before it: 6/13 gives
// 6/9 to 6/13. The date's weekday isn't checked.
WeekHeading siteWeekHeading(const SiteContent& content, int previousWeek) {
  long long friday = daysFromCivil(content.weekYear, content.weekMonth, content.weekDay);
  if (previousWeek) friday -= content.previousWeekDaysBack;
  WeekHeading heading{};
  civilFromDays(friday - 4, &heading.fromMonth, &heading.fromDay);
  civilFromDays(friday, &heading.toMonth, &heading.toDay);
  return heading;
}

std::vector<FakeStock> siteMarketStocks(const SiteContent& content, int siteCode,
                                        int previousWeek) {
  // The order decides: an empty market stays empty even with served stocks, and served stocks come
  // before made-up ones. A served list is used for both weeks alike.
  if (isEmptyMarket(content, siteCode)) return {};
  auto served = content.servedStocks.find(siteCode);
  if (served != content.servedStocks.end()) return served->second;
  if (siteCode != 0) {
    return madeUpStocks(content.stocksPerMarket, stockSeed(content, siteCode, previousWeek));
  }
  std::vector<FakeStock> all;
  for (int market : kSiteMarkets) {
    std::vector<FakeStock> stocks =
        madeUpStocks(content.stocksPerMarket, stockSeed(content, market, previousWeek));
    all.insert(all.end(), stocks.begin(), stocks.end());
  }
  return all;
}

std::vector<FakeStock> sitePageStocks(const SiteContent& content, int siteCode, int previousWeek,
                                      int page) {
  std::vector<FakeStock> stocks = siteMarketStocks(content, siteCode, previousWeek);
  // A page below 1 is put at the end of the list, so the next test returns no rows for it, just as
  // for a page past the last one.
  size_t first = page >= 1 ? static_cast<size_t>(page - 1) * kSiteRowsPerPage : stocks.size();
  if (first >= stocks.size()) return {};
  size_t last = std::min(stocks.size(), first + kSiteRowsPerPage);
  return std::vector<FakeStock>(stocks.begin() + static_cast<std::ptrdiff_t>(first),
                                stocks.begin() + static_cast<std::ptrdiff_t>(last));
}

std::string sitePage(const SiteContent& content, int siteCode, int previousWeek, int page) {
  WeekPageSpec spec;
  spec.previousWeek = previousWeek ? 1 : 0;
  WeekHeading heading = siteWeekHeading(content, previousWeek);
  spec.fromMonth = heading.fromMonth;
  spec.fromDay = heading.fromDay;
  spec.toMonth = heading.toMonth;
  spec.toDay = heading.toDay;
  spec.linkKind = siteCode == 31 || siteCode == 32 ? LinkKind::kMarkets : LinkKind::kNkd;
  spec.noData = isEmptyMarket(content, siteCode);
  // A page past the end isn't a "no data" page: it has the table and its heading row, but no
  // stocks.
  if (!spec.noData) spec.stocks = sitePageStocks(content, siteCode, previousWeek, page);
  spec.paddingBytes = content.paddingBytes;
  return generateWeekPage(spec);
}

std::string siteAnswer(const SiteContent& content, const std::string& request) {
  int siteCode = 0;
  int previousWeek = 0;
  int page = 0;
  if (!parseRequest(request, &siteCode, &previousWeek, &page)) return notFoundAnswer(content);
  return httpAnswer("200 OK", sitePage(content, siteCode, previousWeek, page));
}

// Builds the normal page first and swaps its row tags, so the stocks, heading and furniture are
// the same as in sitePage. A tag that doesn't match to the letter is left as it was.
std::string siteUnknownLayoutPage(const SiteContent& content, int siteCode, int previousWeek,
                                  int page) {
  std::string text = sitePage(content, siteCode, previousWeek, page);
  // Only the rows change: the furniture's style sheet may still name the
  // old classes, as a site's leftover styles do.
  replaceAll(text, "<a href=\"/nkd/company/?scode=", "<a href=\"/stocks/detail/?code=");
  replaceAll(text, "<a href=\"/markets/company/?scode=", "<a href=\"/stocks/detail/?code=");
  replaceAll(text, "<span class=\"cmn-code\">", "<span class=\"code\">");
  // Each cell pattern includes the closing quote, so neither matches the other's tags and the
  // order of these two doesn't matter.
  replaceAll(text, "<td class=\"cmn-item_number cmn-item_change\">", "<td class=\"num change\">");
  replaceAll(text, "<td class=\"cmn-item_number\">", "<td class=\"num\">");
  return text;
}

std::string siteUnknownLayoutAnswer(const SiteContent& content, const std::string& request) {
  int siteCode = 0;
  int previousWeek = 0;
  int page = 0;
  if (!parseRequest(request, &siteCode, &previousWeek, &page)) return notFoundAnswer(content);
  return httpAnswer("200 OK", siteUnknownLayoutPage(content, siteCode, previousWeek, page));
}

// Gives exactly `bytes` bytes, header included. The numbered lines make a lost or repeated piece
// visible. There is no Content-Length, so the end of the connection ends the answer.
std::string sizedAnswer(size_t bytes) {
  const std::string header = "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\n";
  std::string answer;
  answer.reserve(bytes + 64);
  // A size too small for the header gets numbered lines alone, without any header.
  if (bytes >= header.size()) answer = header;
  char line[64];
  for (size_t number = 1; answer.size() < bytes; ++number) {
    int length = std::snprintf(line, sizeof line, "%09zu a line of a long answer\n", number);
    answer.append(line, static_cast<size_t>(length));
  }
  // Cuts the last line to fit. For 100 bytes the header's 45 and two lines of 34 make 113, so 13
  // are cut off.
  answer.resize(bytes);
  return answer;
}
