/*
 * Checks when an HTTP answer counts as whole and where its body lies, by handing complete, cut and
 * malformed answers to checkAnswer. Tables of named cases feed two helpers: expectBody for answers
 * that must be accepted, expectNotWhole for those that must be refused untouched. Both go through
 * check, which passes a buffer that may be rewritten, because a chunked body is joined together
 * inside it. Both therefore work on a copy and compare it with the answer as it came. The cases
 * build on one short page, whose size is written out as a literal in their lengths and chunk
 * sizes.
 */
#include "net/answer_check.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The page is 30 bytes long, and the tables rely on it: Content-Length 30, the single chunk 1e
// (hex for 30), and the pair a and 14 (10 + 20). It must also end in </html>, since that end is
// what makes an answer without a length whole. A change here means reworking those numbers.
const std::string kPage = "<html><body>rows</body></html>";

// The length is the caller's to choose, so a header can promise another size than the body that
// follows it.
std::string lengthHeader(const std::string& status, size_t length) {
  return status + "\r\nContent-Type: text/html\r\nContent-Length: " + std::to_string(length) +
         "\r\n\r\n";
}

std::string withLength(const std::string& status, const std::string& body) {
  return lengthHeader(status, body.size()) + body;
}

// Takes a non-const reference because decoding chunks writes into the answer's own bytes; callers
// that need the original keep a copy.
AnswerBody check(std::string& answer) {
  return checkAnswer(answer.data(), static_cast<int32_t>(answer.size()));
}

// A whole answer's body lies where the header ends and reads `expected`,
// and nothing past it has moved.
void expectBody(const std::string& original, const std::string& header, const std::string& expected,
                const char* what) {
  std::string answer = original;
  AnswerBody body = check(answer);
  // A failed ASSERT leaves only this helper, so the caller's loop still goes on to its next case.
  ASSERT_TRUE(body.whole) << what;
  EXPECT_EQ(body.start, static_cast<int32_t>(header.size())) << what;
  ASSERT_EQ(body.length, static_cast<int32_t>(expected.size())) << what;
  EXPECT_EQ(answer.substr(header.size(), expected.size()), expected) << what;
  // Decoding may write no further than the decoded body's end. For one chunk "1e", the 30 page
  // bytes move down by the 4 of the size line, and whatever lay from byte 30 of the raw body
  // onwards must read as before, old chunk framing included.
  size_t past = header.size() + expected.size();
  EXPECT_EQ(answer.substr(past), original.substr(past)) << what;
}

// An answer that is not whole is reported so and left as it came.
void expectNotWhole(const std::string& original, const char* what) {
  std::string answer = original;
  EXPECT_FALSE(check(answer).whole) << what;
  // Holds for chunked answers too: a fault after several good chunks must leave those chunks
  // unmoved, so the framing has to be checked to its end before the first byte is moved.
  EXPECT_EQ(answer, original) << what;
}

TEST(AnswerCheckTest, WholeOrNot) {
  struct Case {
    const char* what;
    std::string header;  // the answer up to its body
    std::string body;
    // Picks the helper below. When false, only header and body joined together matter, so some
    // cases put the whole answer in the header and leave the body empty.
    bool whole;
  };
  // With neither a length nor chunks, the page's own end decides: </html> in either case, with
  // nothing but blanks after it.
  const std::string bare = "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n";
  // 64 header bytes and 30 of page; cut to 80 in the table, it keeps 16 of the 30 body bytes
  // promised.
  const std::string full = withLength("HTTP/1.0 200 OK", kPage);
  // The header ends at the first empty line, whichever line ends it uses. In the cases with bare
  // line feeds and a CR LF blank line in the body, a search for CR LF CR LF first would start the
  // body 10 bytes late, after "<html>" and that blank line. The length 34 there is the page's 30
  // bytes plus those two line ends. In "3O" the second character is a letter.
  const Case cases[] = {
      {"length matches", lengthHeader("HTTP/1.0 200 OK", 30), kPage, true},
      {"HTTP/1.1, no reason phrase", lengthHeader("HTTP/1.1 200", 30), kPage, true},
      {"body shorter than its length", full.substr(0, 80), "", false},
      {"body longer than its length", full + "x", "", false},
      {"length in another case, blanks around it",
       "HTTP/1.0 200 OK\r\ncontent-LENGTH:   30 \r\n\r\n", kPage, true},
      {"length that is no number", "HTTP/1.0 200 OK\r\nContent-Length: 3O\r\n\r\n", kPage, false},
      {"two lengths that disagree",
       "HTTP/1.0 200 OK\r\nContent-Length: 30\r\nContent-Length: 31\r\n\r\n", kPage, false},
      {"two lengths that agree",
       "HTTP/1.0 200 OK\r\nContent-Length: 30\r\ncontent-length: 30\r\n\r\n", kPage, true},
      {"a length that is no number beside a good one",
       "HTTP/1.0 200 OK\r\nContent-Length: 30\r\nContent-Length: \r\n\r\n", kPage, false},
      {"no length, cut page", bare, "<html><body>ro", false},
      {"no length, whole page", bare, kPage, true},
      {"no length, blanks after the page", bare, kPage + " \r\n\t\n", true},
      {"no length, upper-case end", bare, "<HTML></HTML>", true},
      {"no length, text after the end", bare, kPage + "<!-- cut", false},
      {"bare line feeds", "HTTP/1.0 200 OK\nContent-Length: 30\n\n", kPage, true},
      {"bare line feeds, a CR LF blank line in the body", "HTTP/1.0 200 OK\nContent-Length: 34\n\n",
       "<html>\r\n\r\n<body>rows</body></html>", true},
      {"bare line feeds, no length, a CR LF blank line in the body",
       "HTTP/1.0 200 OK\nContent-Type: text/html\n\n", "<html>\r\n\r\n</html>", true},
      {"CR LF lines, then an empty line of a bare LF",
       "HTTP/1.1 200 OK\r\nContent-Length: 30\r\n\n", kPage, true},
      {"bare LF lines, then an empty line of CR LF", "HTTP/1.1 200 OK\nContent-Length: 30\n\r\n",
       kPage, true},
      {"no header lines at all", "HTTP/1.1 200 OK\r\n\r\n", kPage, true},
      {"status 503", lengthHeader("HTTP/1.0 503 Service Unavailable", 30), kPage, false},
      {"status 206", lengthHeader("HTTP/1.1 206 Partial Content", 30), kPage, false},
      {"status 204", "HTTP/1.1 204 No Content\r\n\r\n", "", false},
      {"status 2000", lengthHeader("HTTP/1.0 2000 OK", 30), kPage, false},
      {"status 20", lengthHeader("HTTP/1.0 20 OK", 30), kPage, false},
      {"HTTP/2", lengthHeader("HTTP/2 200 OK", 30), kPage, false},
      {"no status line", kPage, "", false},
      {"header that never ends", "HTTP/1.0 200 OK\r\nContent-Length: 30\r\n", "", false},
      {"nothing", "", "", false},
      {"garbage with a NUL", std::string("\x89\x00\xFF\xFE<html>", 9), "", false},
      {"gzip coding", "HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip\r\nContent-Length: 30\r\n\r\n",
       kPage, false},
      {"a list of codings", "HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip, chunked\r\n\r\n",
       "1e\r\n" + kPage + "\r\n0\r\n\r\n", false},
      {"chunked named twice",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nTransfer-Encoding: chunked\r\n\r\n",
       "1e\r\n" + kPage + "\r\n0\r\n\r\n", false},
      {"chunked on a 206", "HTTP/1.1 206 Partial Content\r\nTransfer-Encoding: chunked\r\n\r\n",
       "1e\r\n" + kPage + "\r\n0\r\n\r\n", false},
  };
  for (const Case& c : cases) {
    if (c.whole) {
      expectBody(c.header + c.body, c.header, c.body, c.what);
    } else {
      expectNotWhole(c.header + c.body, c.what);
    }
  }
}

// Whichever of two disagreeing lengths comes last, the body may match it
// by chance: an answer cut to the shorter one must not pass for whole.
TEST(AnswerCheckTest, TwoLengthsThatDisagreeAreNotWholeInEitherOrder) {
  // The page has 30 bytes: 31 then 30 would pass a check that kept the last length, 30 then 31 one
  // that kept the first.
  const char* const orders[][2] = {{"31", "30"}, {"30", "31"}};
  for (const auto& order : orders) {
    std::string header = std::string("HTTP/1.0 200 OK\r\nContent-Length: ") + order[0] +
                         "\r\nContent-Type: text/html\r\nContent-Length: " + order[1] + "\r\n\r\n";
    std::string what = std::string("lengths ") + order[0] + " then " + order[1];
    expectNotWhole(header + kPage, what.c_str());
  }
}

TEST(AnswerCheckTest, ANulByteInTheBodyCountsLikeAnyOther) {
  std::string body = kPage;
  // Overwrites the ">" of "<html>", so the size stays 30 while anything that stops at a NUL would
  // see 5 bytes.
  body[5] = '\0';
  std::string answer = withLength("HTTP/1.0 200 OK", body);
  EXPECT_TRUE(check(answer).whole);
  // One byte less is 29 of the 30 promised. The last byte still lies in memory, so only the length
  // passed in can tell that the answer is short.
  EXPECT_FALSE(checkAnswer(answer.data(), static_cast<int32_t>(answer.size()) - 1).whole);
}

const std::string kChunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";

TEST(AnswerCheckTest, ChunksAreDecodedInPlace) {
  // "株" is E6 A0 AA in UTF-8: the second chunk starts in the middle of it,
  // and the third in the middle of the number.
  const std::string page = "<html><td>\xE6\xA0\xAA</td><td>1,234,567</td></html>";
  // The sizes are hexadecimal: b is 11 bytes, e is 14 and 12 is 18, together the 43 bytes of the
  // page.
  const std::string chunks =
      "b\r\n<html><td>\xE6\r\n"
      "e\r\n\xA0\xAA</td><td>1,2\r\n"
      "12\r\n34,567</td></html>\r\n"
      "0\r\n\r\n";
  struct Case {
    const char* what;
    std::string header;
    std::string body;
    std::string decoded;
  };
  // Chunk data is taken by count, not by looking for line ends, hence the chunk of 6 bytes that
  // are all CR LF. Chunks outrank a Content-Length, even one that would spoil an unchunked answer.
  // The </html> rule does not apply here: a lone zero chunk is a whole answer with an empty body.
  const Case cases[] = {
      {"chunk edges inside a character and a number", kChunked, chunks, page},
      {"one chunk", kChunked, "1e\r\n" + kPage + "\r\n0\r\n\r\n", kPage},
      {"upper-case hex, leading zeros", kChunked,
       "0000a\r\n<html><bod\r\n00014\r\ny>rows</body></html>\r\n000\r\n\r\n", kPage},
      {"chunk extensions", kChunked,
       "a;name=value\r\n<html><bod\r\n14 ; a=\"b;c\"; flag\r\ny>rows</body></html>\r\n"
       "0;last\r\n\r\n",
       kPage},
      {"trailers after the last chunk", kChunked,
       "1e\r\n" + kPage + "\r\n0\r\nExpires: never\r\nX-Note:\r\n\r\n", kPage},
      {"bare line feeds in header and chunks", "HTTP/1.1 200 OK\nTransfer-Encoding: chunked\n\n",
       "a\n<html><bod\n14\ny>rows</body></html>\n0\n\n", kPage},
      {"a length beside the chunks is ignored",
       "HTTP/1.1 200 OK\r\nContent-Length: 30\r\nTransfer-Encoding: chunked\r\n\r\n",
       "1e\r\n" + kPage + "\r\n0\r\n\r\n", kPage},
      {"a malformed length beside the chunks is ignored",
       "HTTP/1.1 200 OK\r\nContent-Length: many\r\nTransfer-Encoding: chunked\r\n\r\n",
       "1e\r\n" + kPage + "\r\n0\r\n\r\n", kPage},
      {"upper-case name and value", "HTTP/1.1 200 OK\r\nTRANSFER-ENCODING: CHUNKED\r\n\r\n",
       "1e\r\n" + kPage + "\r\n0\r\n\r\n", kPage},
      {"lower-case name, blanks around the value",
       "HTTP/1.1 200 OK\r\ntransfer-encoding:  Chunked \r\n\r\n",
       "1e\r\n" + kPage + "\r\n0\r\n\r\n", kPage},
      {"CR LF blank lines inside a chunk", kChunked, "6\r\n\r\n\r\n\r\n\r\n0\r\n\r\n",
       "\r\n\r\n\r\n"},
      {"no chunk but the last", kChunked, "0\r\n\r\n", ""},
  };
  for (const Case& c : cases) expectBody(c.header + c.body, c.header, c.decoded, c.what);
}

TEST(AnswerCheckTest, ChunksThatAreCutOrMalformedAreNotWhole) {
  const std::string whole = kChunked + "a\r\n<html><bod\r\n14\r\ny>rows</body></html>\r\n0\r\n\r\n";
  // Both offsets point at the first digit of a size line, so the cuts below are counted from
  // there: secondChunk + 10 keeps "14", its line end and 6 of the 20 data bytes; lastChunk - 2
  // drops the line end after the data.
  const size_t secondChunk = whole.find("14\r\n");
  const size_t lastChunk = whole.find("0\r\n\r\n");
  struct Case {
    const char* what;
    std::string answer;
  };
  // Wrong sizes are caught by what follows the data: with 5 the line end is due where ">" stands,
  // with 8 the data swallows its own line end and "0" comes next. 7fffffff fits an int32, but
  // adding it to an offset would not. 100000000 is 2^32, which cut to 32 bits would pass for the
  // final zero chunk; 10000000000000006 is 2^64 + 6, which would wrap to the true size of
  // "<html>".
  const Case cases[] = {
      {"cut mid-chunk", whole.substr(0, secondChunk + 10)},
      {"cut inside a size line", whole.substr(0, secondChunk + 1)},
      {"cut after a chunk's data, before its line end", whole.substr(0, lastChunk - 2)},
      {"cut between a chunk's CR and LF", whole.substr(0, lastChunk - 1)},
      {"cut right before the zero chunk", whole.substr(0, lastChunk)},
      {"cut after the zero chunk's line", whole.substr(0, whole.size() - 2)},
      {"cut inside the final empty line", whole.substr(0, whole.size() - 1)},
      {"cut inside a trailer", kChunked + "0\r\nExpires: ne"},
      {"bytes after the final empty line", whole + "x"},
      {"a trailer that is no field", kChunked + "0\r\n</html>\r\n\r\n"},
      {"no body at all", kChunked},
      {"empty size line", kChunked + "\r\n<html>\r\n0\r\n\r\n"},
      {"non-hex size", kChunked + "zz\r\n<html>\r\n0\r\n\r\n"},
      {"hex then garbage", kChunked + "6g\r\n<html>\r\n0\r\n\r\n"},
      {"two numbers", kChunked + "6 1\r\n<html>\r\n0\r\n\r\n"},
      {"a sign", kChunked + "+6\r\n<html>\r\n0\r\n\r\n"},
      {"a 0x prefix", kChunked + "0x6\r\n<html>\r\n0\r\n\r\n"},
      {"a blank before the size", kChunked + " 6\r\n<html>\r\n0\r\n\r\n"},
      {"a stray CR in the size line", kChunked + "6\r;x\r\n<html>\r\n0\r\n\r\n"},
      {"size smaller than the data", kChunked + "5\r\n<html>\r\n0\r\n\r\n"},
      {"size larger than the data", kChunked + "8\r\n<html>\r\n0\r\n\r\n"},
      {"data followed by a CR alone", kChunked + "6\r\n<html>\r0\r\n\r\n"},
      {"the largest size, far past the answer", kChunked + "7fffffff\r\n<html>\r\n0\r\n\r\n"},
      {"a size past int32", kChunked + "80000000\r\n<html>\r\n0\r\n\r\n"},
      // Sizes that wrap around to 0 or 6 in 32 or 64 bits.
      {"a size that wraps to zero", kChunked + "100000000\r\n\r\n"},
      {"a size that wraps to the data's size",
       kChunked + "10000000000000006\r\n<html>\r\n0\r\n\r\n"},
      {"a long run of f", kChunked + std::string(40, 'f') + "\r\n<html>\r\n0\r\n\r\n"},
  };
  // Shows first that the uncut answer is accepted, so the cut cases fail for the cut and not for a
  // slip in the chunks they share.
  expectBody(whole, kChunked, kPage, "the whole answer the cases are made from");
  for (const Case& c : cases) expectNotWhole(c.answer, c.what);
}

}  // namespace
