#include "net/answer_check.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const std::string kPage = "<html><body>rows</body></html>";

std::string withLength(const std::string& status, const std::string& body) {
  return status + "\r\nContent-Type: text/html\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\n\r\n" + body;
}

TEST(AnswerCheckTest, WholeOrNot) {
  struct Case {
    const char* what;
    std::string answer;
    bool closedWithNotify;
    bool whole;
  };
  const std::string bare = "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n";
  const Case cases[] = {
      {"length matches", withLength("HTTP/1.0 200 OK", kPage), false, true},
      {"HTTP/1.1, no reason phrase", withLength("HTTP/1.1 200", kPage), false, true},
      {"length matches, closed properly", withLength("HTTP/1.0 200 OK", kPage), true, true},
      {"body shorter than its length", withLength("HTTP/1.0 200 OK", kPage).substr(0, 80), true,
       false},
      {"body longer than its length", withLength("HTTP/1.0 200 OK", kPage) + "x", true, false},
      {"length in another case, blanks around it",
       "HTTP/1.0 200 OK\r\ncontent-LENGTH:   30 \r\n\r\n" + kPage, false, true},
      {"length that is no number", "HTTP/1.0 200 OK\r\nContent-Length: 3O\r\n\r\n" + kPage, true,
       false},
      {"two lengths that disagree",
       "HTTP/1.0 200 OK\r\nContent-Length: 30\r\nContent-Length: 31\r\n\r\n" + kPage, true, false},
      {"no length, closed properly, cut page", bare + "<html><body>ro", true, true},
      {"no length, not closed properly, whole page", bare + kPage, false, true},
      {"no length, not closed properly, blanks after the page", bare + kPage + " \r\n\t\n", false,
       true},
      {"no length, not closed properly, upper-case end", bare + "<HTML></HTML>", false, true},
      {"no length, not closed properly, cut page", bare + "<html><body>ro", false, false},
      {"bare line feeds", "HTTP/1.0 200 OK\nContent-Length: 30\n\n" + kPage, false, true},
      {"status 503", withLength("HTTP/1.0 503 Service Unavailable", kPage), true, false},
      {"status 2000", withLength("HTTP/1.0 2000 OK", kPage), true, false},
      {"status 20", withLength("HTTP/1.0 20 OK", kPage), true, false},
      {"HTTP/2", withLength("HTTP/2 200 OK", kPage), true, false},
      {"no status line", kPage, true, false},
      {"header that never ends", "HTTP/1.0 200 OK\r\nContent-Length: 30\r\n", true, false},
      {"nothing", "", true, false},
      {"garbage with a NUL", std::string("\x89\x00\xFF\xFE<html>", 9), true, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(
        answerIsWhole(c.answer.data(), static_cast<int32_t>(c.answer.size()), c.closedWithNotify),
        c.whole)
        << c.what;
  }
}

TEST(AnswerCheckTest, ANulByteInTheBodyCountsLikeAnyOther) {
  std::string body = kPage;
  body[5] = '\0';
  std::string answer = withLength("HTTP/1.0 200 OK", body);
  EXPECT_TRUE(answerIsWhole(answer.data(), static_cast<int32_t>(answer.size()), false));
  EXPECT_FALSE(answerIsWhole(answer.data(), static_cast<int32_t>(answer.size()) - 1, false));
}

}  // namespace
