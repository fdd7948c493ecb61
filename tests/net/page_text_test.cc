// An answer's text made in pieces, with what the page before left in the
// buffer, against the answer converted whole: for a run of pages that share
// their furniture and differ in their table, headers whose length changes,
// characters, faulty bytes and NULs at the pieces' edges, and the cases in
// which nothing may be taken from the buffer.
#include "net/page_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace {

using namespace std::string_literals;

std::string header(size_t bodyLength) {
  return "HTTP/1.0 200 OK\r\nContent-Type: text/html; charset=UTF-8\r\nContent-Length: " +
         std::to_string(bodyLength) + "\r\n\r\n";
}

// What converting the whole answer into a buffer of `capacity` bytes gives.
std::string whole(const std::string& answer, int32_t capacity) {
  std::vector<char> text(static_cast<size_t>(capacity), '\x01');
  int32_t length = platform::convertUtf8ToShiftJis(
      answer.data(), static_cast<int32_t>(answer.size()), text.data(), capacity);
  return std::string(text.data(), static_cast<size_t>(length) + 1);  // with its NUL
}

// Converts answers one after the other into one buffer, as a client does.
class Converter {
 public:
  explicit Converter(int32_t capacity) : buffer_(static_cast<size_t>(capacity), '\x01') {}

  std::string convert(const std::string& answer, size_t headerLength) {
    int32_t length = convertAnswerText(answer.data(), static_cast<int32_t>(headerLength),
                                       static_cast<int32_t>(answer.size() - headerLength),
                                       buffer_.data(), static_cast<int32_t>(buffer_.size()),
                                       &memory);
    return std::string(buffer_.data(), static_cast<size_t>(length) + 1);
  }
  void scribble() { std::fill(buffer_.begin(), buffer_.end(), '\x02'); }
  int32_t capacity() const { return static_cast<int32_t>(buffer_.size()); }

  PageTextMemory memory;

 private:
  std::vector<char> buffer_;
};

// Furniture of `length` bytes: markup with runs of kana and kanji of many
// lengths, some of them across the pieces' nominal ends.
std::string furniture(size_t length, uint32_t seed) {
  std::mt19937 random(seed);
  const std::string characters[] = {"週", "の", "動", "き", "（", "ｱ", "é", "𠮷", "株価"};
  std::string text;
  while (text.size() < length) {
    text += "<li class=\"item\"><a href=\"/x/\">";
    int run = static_cast<int>(random() % 40);
    for (int i = 0; i < run; ++i) text += characters[random() % 9];
    text += "</a></li>\n";
  }
  text.resize(length);  // may cut a character: a faulty sequence before the table
  return text;
}

std::string table(int rows, uint32_t seed) {
  std::string text = "<table>";
  for (int i = 0; i < rows; ++i) {
    text += "<tr><td>銘柄" + std::to_string(seed * 100 + static_cast<uint32_t>(i)) +
            "</td><td>1,234</td></tr>\n";
  }
  return text + "</table>";
}

TEST(PageTextTest, PagesThatShareTheirFurnitureGiveTheTextOfTheWhole) {
  const std::string shared = furniture(30000, 7);
  Converter converter(200000);
  struct Page {
    const char* what;
    std::string body;
  } pages[] = {
      {"first page", shared + table(50, 1)},
      {"the same page again", shared + table(50, 1)},
      {"another table", shared + table(50, 2)},
      {"a longer table: the length line grows", shared + table(500, 3)},
      {"a shorter one again", shared + table(3, 4)},
      {"a change in the first piece", "<!-- x -->" + shared.substr(10) + table(50, 5)},
      {"a change in the middle of the furniture",
       shared.substr(0, 15000) + "変" + shared.substr(15003) + table(50, 6)},
      {"the furniture alone, cut short", shared.substr(0, 9000)},
      {"nothing but the header", ""},
      {"the shared page once more", shared + table(50, 1)},
  };
  for (const Page& page : pages) {
    SCOPED_TRACE(page.what);
    const std::string answer = header(page.body.size()) + page.body;
    EXPECT_EQ(converter.convert(answer, answer.size() - page.body.size()),
              whole(answer, converter.capacity()));
  }
}

// Characters, faulty bytes and NULs on either side of every place a piece
// may end, and runs without an ASCII byte longer than a piece.
TEST(PageTextTest, WhatStandsAtAPiecesEdgeIsConvertedAsInTheWhole) {
  const std::string edges[] = {
      "株",       "\xE6\xA0",  "\xA0",     "\0"s,     "\xFF",     "𠮷",
      "\xF0\x9F", "ｱ",         "é",        "\x80\x80", "\xE6",     "A\xE6\xA0\xAA",
  };
  Converter converter(100000);
  for (const std::string& edge : edges) {
    for (size_t at : {4090u, 4094u, 4095u, 4096u, 4097u, 8191u}) {
      SCOPED_TRACE(testing::Message() << "edge of " << edge.size() << " bytes at " << at);
      std::string body(12000, 'a');
      body.replace(at, edge.size(), edge);
      const std::string answer = header(body.size()) + body;
      EXPECT_EQ(converter.convert(answer, answer.size() - body.size()),
                whole(answer, converter.capacity()));
    }
  }
  std::string kanji;
  while (kanji.size() < 10000) kanji += "株";
  for (const std::string& body : {kanji, "x" + kanji + "x", kanji + "\xE6\xA0"}) {
    const std::string answer = header(body.size()) + body;
    EXPECT_EQ(converter.convert(answer, answer.size() - body.size()),
              whole(answer, converter.capacity()));
    EXPECT_EQ(converter.convert(answer, answer.size() - body.size()),
              whole(answer, converter.capacity()));
  }
}

TEST(PageTextTest, RandomPagesAfterOneAnotherGiveTheTextOfTheWhole) {
  std::mt19937 random(2026);
  const std::string shared = furniture(20000, 11);
  Converter converter(120000);
  for (int round = 0; round < 200; ++round) {
    SCOPED_TRACE(round);
    std::string body = shared.substr(0, random() % shared.size());
    size_t tail = random() % 9000;
    for (size_t i = 0; i < tail; ++i) body += static_cast<char>(random() % 4 == 0 ? random() : 'x');
    const std::string answer = header(body.size()) + body;
    ASSERT_EQ(converter.convert(answer, answer.size() - body.size()),
              whole(answer, converter.capacity()));
  }
}

// Nothing is taken from a buffer that another's hands have written, that is
// not the one remembered, or whose answer does not allow pieces.
TEST(PageTextTest, ABufferThatMayHoldSomethingElseIsNotTrusted) {
  const std::string body = furniture(30000, 3) + table(50, 1);
  const std::string answer = header(body.size()) + body;
  const size_t headerLength = answer.size() - body.size();
  const std::string expected = whole(answer, 100000);

  Converter first(100000);
  ASSERT_EQ(first.convert(answer, headerLength), expected);
  first.scribble();
  forgetPageText(&first.memory);
  EXPECT_EQ(first.convert(answer, headerLength), expected);

  // Another buffer handed what the first one's memory says.
  Converter second(100000);
  second.memory = first.memory;
  second.scribble();
  EXPECT_EQ(second.convert(answer, headerLength), expected);

  // A header that ends inside a character, and a room smaller than the
  // answer: converted whole, and cut where the whole is cut.
  const std::string oddHeader = "X-Name: \xE6\xA0\xAA";
  const std::string odd = oddHeader + body;
  EXPECT_EQ(first.convert(odd, oddHeader.size()), whole(odd, 100000));
  Converter small(20000);
  EXPECT_EQ(small.convert(answer, headerLength), whole(answer, 20000));
  EXPECT_EQ(small.convert(answer, headerLength), whole(answer, 20000));
}

}  // namespace
