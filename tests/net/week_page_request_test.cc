/*
 * Pins the exact bytes of the HTTP request for a weekly page and the way a buffer that is too
 * small is reported. The formatter writes into the caller's buffer and returns the text's length
 * without its NUL, or -1 when text and NUL do not both fit. The first test compares whole
 * requests, the second tries the two buffer sizes on either side of that limit.
 */
#include "net/week_page_request.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The site code is padded to two digits, so 5 becomes `ba=05`, while the page number is written as
// it is.
TEST(WeekPageRequestTest, TheRequestTexts) {
  struct Case {
    int32_t siteCode, page, previousWeek;
    const char* host;
    std::string request;
  };
  const Case cases[] = {
      {11, 2, 0, "quotes.example.com",
       "GET /markets/kabu/historical/?hp=weekly&ba=11&Gcode=00&hm=2 HTTP/1.0\r\n"
       "Host: quotes.example.com\r\n\r\n"},
      {12, 1, 1, "localhost",
       "GET /markets/kabu/historical/?hp=weekly_p&ba=12&Gcode=00&hm=1 HTTP/1.0\r\n"
       "Host: localhost\r\n\r\n"},
      {0, 37, 0, "localhost",
       "GET /markets/kabu/historical/?hp=weekly&ba=00&Gcode=00&hm=37 HTTP/1.0\r\n"
       "Host: localhost\r\n\r\n"},
      {5, 1, 7, "h",  // any previousWeek other than 0 is the previous week
       "GET /markets/kabu/historical/?hp=weekly_p&ba=05&Gcode=00&hm=1 HTTP/1.0\r\nHost: h\r\n\r\n"},
      {11, 1, 0, "%s%n",  // a host name is never a format
       "GET /markets/kabu/historical/?hp=weekly&ba=11&Gcode=00&hm=1 HTTP/1.0\r\n"
       "Host: %s%n\r\n\r\n"},
  };
  for (const Case& c : cases) {
    char out[kRequestBufferSize];
    int32_t length =
        formatWeekPageRequest(out, sizeof out, c.siteCode, c.page, c.previousWeek, c.host);
    EXPECT_EQ(std::string(out, static_cast<size_t>(length > 0 ? length : 0)), c.request);
    EXPECT_EQ(out[length], '\0');
  }
}

TEST(WeekPageRequestTest, ATextThatDoesNotFitIsRefused) {
  const std::string request =
      "GET /markets/kabu/historical/?hp=weekly&ba=11&Gcode=00&hm=2 HTTP/1.0\r\nHost: abc\r\n\r\n";
  // The eight extra '#' bytes lie beyond the size passed in, so a write past the limit shows up as
  // a changed '#'.
  std::string out(request.size() + 8, '#');
  EXPECT_EQ(formatWeekPageRequest(out.data(), request.size(), 11, 2, 0, "abc"), -1);
  EXPECT_EQ(out.substr(request.size()), std::string(8, '#'));
  // One byte more leaves room for the NUL, and the same text is accepted.
  EXPECT_EQ(formatWeekPageRequest(out.data(), request.size() + 1, 11, 2, 0, "abc"),
            static_cast<int32_t>(request.size()));
}

}  // namespace
