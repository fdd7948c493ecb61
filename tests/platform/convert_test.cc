#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "platform/convert_reference.h"
#include "platform/platform.h"

namespace {

std::string convert(const std::string& utf8, int32_t capacity = 1024) {
  std::string out(static_cast<size_t>(capacity), '\xEE');
  int32_t length = platform::convertUtf8ToShiftJis(utf8.c_str(), out.data(), capacity);
  EXPECT_EQ(out[static_cast<size_t>(length)], '\0');
  EXPECT_EQ(static_cast<size_t>(length), std::strlen(out.c_str()));
  return out.substr(0, static_cast<size_t>(length));
}

struct Case {
  const char* what;
  std::string utf8;
  std::string shiftJis;
};

class ConvertTest : public testing::TestWithParam<Case> {};

// The length-taking form, with guard bytes after the room: the output is
// NUL-terminated and holds no other NUL.
std::string convertBytes(const std::string& utf8, int32_t length, int32_t capacity = 1024) {
  std::string out(static_cast<size_t>(capacity) + 8, '\xEE');
  int32_t stored = platform::convertUtf8ToShiftJis(utf8.data(), length, out.data(), capacity);
  EXPECT_GE(stored, 0);
  EXPECT_LT(stored, capacity);
  EXPECT_EQ(out[static_cast<size_t>(stored)], '\0');
  EXPECT_EQ(static_cast<size_t>(stored), std::strlen(out.c_str()));
  EXPECT_EQ(out.substr(static_cast<size_t>(capacity)), std::string(8, '\xEE'));
  return out.substr(0, static_cast<size_t>(stored));
}

TEST_P(ConvertTest, GivesTheShiftJisBytes) {
  EXPECT_EQ(convert(GetParam().utf8), GetParam().shiftJis) << GetParam().what;
}

TEST_P(ConvertTest, TheLengthFormGivesTheSameBytes) {
  const std::string& utf8 = GetParam().utf8;
  EXPECT_EQ(convertBytes(utf8, static_cast<int32_t>(utf8.size())), GetParam().shiftJis)
      << GetParam().what;
}

INSTANTIATE_TEST_SUITE_P(
    Characters, ConvertTest,
    testing::Values(
        Case{"empty", "", ""},
        Case{"ASCII and line ends", "HTTP/1.0 200 OK\r\nX: y\r\n\r\n<td>1,234</td>",
             "HTTP/1.0 200 OK\r\nX: y\r\n\r\n<td>1,234</td>"},
        Case{"kanji", "\xE7\xB5\x82\xE5\x80\xA4", "\x8F\x49\x92\x6C"},  // 終値
        Case{"WAVE DASH", "\xE3\x80\x9C", "\x81\x60"},                  // 〜
        Case{"FULLWIDTH TILDE", "\xEF\xBD\x9E", "\x81\x60"},            // ～
        Case{"heading with wave dash",
             // 週初からの動き（6/9〜6/13）
             "\xE9\x80\xB1\xE5\x88\x9D\xE3\x81\x8B\xE3\x82\x89\xE3\x81\xAE\xE5\x8B\x95\xE3\x81\x8D"
             "\xEF\xBC\x88"
             "6/9\xE3\x80\x9C"
             "6/13\xEF\xBC\x89",
             "\x8F\x54\x8F\x89\x82\xA9\x82\xE7\x82\xCC\x93\xAE\x82\xAB\x81\x69"
             "6/9\x81\x60"
             "6/13\x81\x6A"},
        Case{"half-width katakana", "\xEF\xBD\xB1\xEF\xBD\xB6\xEF\xBE\x9E", "\xB1\xB6\xDE"},  // ｱｶﾞ
        Case{"NEC special and IBM extension", "\xE2\x91\xA0\xE9\xAB\x99",
             "\x87\x40\xFB\xFC"},                                                          // ①髙
        Case{"JIS variants", "\xE2\x88\x92\xE2\x80\x94\xC2\xA5", "\x81\x7C\x81\x5C\x5C"},  // − — ¥
        Case{"emoji becomes the geta mark", "a\xF0\x9F\x98\x80z", "a\x81\xACz"},           // a😀z
        Case{"no Shift_JIS form (Hangul)", "\xEA\xB0\x80.", "\x81\xAC."},                  // 가
        Case{"invalid lead byte", "a\xFFz", "a?z"},
        Case{"stray continuation byte", "\x80\xE7\xB5\x82", "?\x8F\x49"},  // ?終
        Case{"overlong slash", "\xC0\xAF/",
             "?"
             "?/"},
        Case{"encoded surrogate", "\xED\xA0\x80x", "???x"},
        Case{"sequence cut by ASCII", "\xE7\xB5<b>",
             "?"
             "?<b>"},
        Case{"sequence cut by the end", "ok\xE7\xB5", "ok??"},
        Case{"every fault, and the text goes on",
             "\xFE\xF0\x9F\x98\x80\xE7\xB5\x82\xE5\x80\xA4\xC3(end)",
             "?\x81\xAC\x8F\x49\x92\x6C?(end)"}),
    [](const testing::TestParamInfo<Case>& info) {
      std::string name = info.param.what;
      for (char& c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
      }
      return name;
    });

// A NUL byte inside the input becomes '?', as a byte that is no UTF-8 does,
// and the rest of the input is converted after it.
TEST(ConvertNulTest, EveryNulByteBecomesAQuestionMark) {
  using namespace std::string_literals;
  struct NulCase {
    const char* what;
    std::string utf8;
    std::string shiftJis;
  };
  const NulCase cases[] = {
      {"alone", "\0"s, "?"},
      {"at the start", "\0abc"s, "?abc"},
      {"in the middle", "ab\0cd"s, "ab?cd"},
      {"at the end", "abc\0"s, "abc?"},
      {"several, in runs and apart", "\0\0a\0b\0\0"s, "??a?b??"},
      {"only NULs", "\0\0\0\0"s, "????"},
      {"between kanji", "\xE7\xB5\x82\0\xE5\x80\xA4"s, "\x8F\x49?\x92\x6C"},  // 終?値
      {"cutting a sequence", "\xE7\xB5\0\x82"s, "????"},
      {"after a character without a Shift_JIS form", "\xF0\x9F\x98\x80\0"s, "\x81\xAC?"},
      {"after a variant", "\xE2\x88\x92\0"s, "\x81\x7C?"},  // −
      {"after an invalid byte", "\xFF\0\xFF"s, "???"},
      {"in an answer, before the page",
       "HTTP/1.0 200 OK\r\n\r\n\0<h2>\xE9\x80\xB1</h2>"s,  // 週
       "HTTP/1.0 200 OK\r\n\r\n?<h2>\x8F\x54</h2>"},
  };
  for (const NulCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(convertBytes(c.utf8, static_cast<int32_t>(c.utf8.size())), c.shiftJis);
  }
}

TEST(ConvertNulTest, OnlyTheGivenLengthIsRead) {
  using namespace std::string_literals;
  const std::string utf8 = "abc\0def"s;
  EXPECT_EQ(convertBytes(utf8, 5), "abc?d");
  EXPECT_EQ(convertBytes(utf8, 3), "abc");
  EXPECT_EQ(convertBytes(utf8, 0), "");
  EXPECT_EQ(convertBytes(utf8, -1), "");
  // The NUL-terminated form still ends at the first NUL.
  EXPECT_EQ(convert(utf8), "abc");
}

TEST(ConvertNulTest, NulsStopAtTheRoomLikeOtherBytes) {
  using namespace std::string_literals;
  struct RoomCase {
    std::string utf8;
    int32_t capacity;
    std::string stored;
  };
  const RoomCase cases[] = {
      {"a\0b"s, 1, ""},
      {"a\0b"s, 2, "a"},
      {"a\0b"s, 3, "a?"},
      {"a\0b"s, 4, "a?b"},
      {"\0\0\0"s, 3, "??"},
      {"\xE7\xB5\x82\0"s, 3, "\x8F\x49"},  // 終 fits, the '?' does not
      {"\0\xE7\xB5\x82"s, 3, "?"},         // the '?' fits, 終 does not
  };
  for (const RoomCase& c : cases) {
    SCOPED_TRACE(c.capacity);
    EXPECT_EQ(convertBytes(c.utf8, static_cast<int32_t>(c.utf8.size()), c.capacity), c.stored);
  }
}

TEST(ConvertNulTest, ALongAnswerWithNulsConvertsWhole) {
  std::string utf8;
  std::string expected;
  for (int i = 0; i < 50000; ++i) {
    utf8 += "<td>\xE7\xB5\x82\xE5\x80\xA4</td>";  // 終値
    expected += "<td>\x8F\x49\x92\x6C</td>";
    if (i % 991 == 0) {
      utf8.append("\0\xF0\x9F\x98\x80\0", 6);
      expected += "?\x81\xAC?";
    }
  }
  EXPECT_EQ(
      convertBytes(utf8, static_cast<int32_t>(utf8.size()), static_cast<int32_t>(utf8.size()) + 1),
      expected);
}

TEST(ConvertRoomTest, StopsAtTheRoomWithoutSplittingACharacter) {
  struct RoomCase {
    std::string utf8;
    int32_t capacity;
    std::string stored;
  };
  const RoomCase cases[] = {
      {"abc", 1, ""},
      {"abc", 3, "ab"},
      {"abc", 4, "abc"},
      {"ab\xE7\xB5\x82", 4, "ab"},              // 終 needs two bytes, one is left
      {"ab\xE7\xB5\x82", 5, "ab\x8F\x49"},      //
      {"a\xF0\x9F\x98\x80", 3, "a"},            // the geta mark does not fit either
      {"a\xF0\x9F\x98\x80", 4, "a\x81\xAC"},    //
      {"a\xFF\xFF\xFF", 3, "a?"},               // nor do the '?' after the room
      {"\xEF\xBD\xB1\xEF\xBD\xB1", 2, "\xB1"},  // ｱ is one byte
  };
  for (const RoomCase& c : cases) {
    // Guard bytes after the room show any write past it.
    std::string out(static_cast<size_t>(c.capacity) + 8, '\xEE');
    int32_t length = platform::convertUtf8ToShiftJis(c.utf8.c_str(), out.data(), c.capacity);
    EXPECT_EQ(std::string(out.data(), static_cast<size_t>(length)), c.stored) << c.capacity;
    EXPECT_EQ(out[static_cast<size_t>(length)], '\0');
    EXPECT_EQ(out.substr(static_cast<size_t>(c.capacity)), std::string(8, '\xEE'));
  }
}

// ASCII is found eight bytes at a time; a byte outside it must be seen
// wherever it stands in such a group, and the room must end where it would
// have ended without the shortcut.
TEST(ConvertAsciiTest, ABreakInTheAsciiIsFoundAtEveryOffset) {
  using namespace std::string_literals;
  struct Break {
    const char* what;
    std::string utf8;
    std::string shiftJis;
    std::string withOneByte;  // what of it fits into one byte of room
  };
  const Break breaks[] = {
      {"kanji", "\xE7\xB5\x82", "\x8F\x49", ""},  // 終
      {"NUL", "\0"s, "?", "?"},
      {"invalid byte", "\xFF", "?", "?"},
      {"sequence cut by ASCII", "\xE7\xB5", "??", "?"},
      {"without a Shift_JIS form", "\xF0\x9F\x98\x80", "\x81\xAC", ""},
  };
  for (const Break& b : breaks) {
    for (size_t offset = 0; offset <= 17; ++offset) {
      SCOPED_TRACE(testing::Message() << b.what << " at " << offset);
      const std::string before(offset, 'a');
      const std::string after(19 - offset, 'z');
      const std::string utf8 = before + b.utf8 + after;
      const int32_t length = static_cast<int32_t>(utf8.size());
      EXPECT_EQ(convertBytes(utf8, length), before + b.shiftJis + after);
      // The room ends just before the break, one byte into it, and just
      // after it.
      const int32_t start = static_cast<int32_t>(offset);
      const int32_t converted = static_cast<int32_t>(b.shiftJis.size());
      EXPECT_EQ(convertBytes(utf8, length, start + 1), before);
      EXPECT_EQ(convertBytes(utf8, length, start + 2), before + b.withOneByte);
      EXPECT_EQ(convertBytes(utf8, length, start + converted + 1), before + b.shiftJis);
    }
  }
}

TEST(ConvertRoomTest, NoRoomWritesNothing) {
  char out[4] = {'x', 'x', 'x', 'x'};
  EXPECT_EQ(platform::convertUtf8ToShiftJis("abc", out, 0), 0);
  EXPECT_EQ(platform::convertUtf8ToShiftJis("a\0c", 3, out, 0), 0);
  EXPECT_EQ(std::string(out, 4), "xxxx");
}

TEST(ConvertRoomTest, ALongPageConvertsWhole) {
  // Long enough that iconv works through it in several internal steps, with
  // faults spread over it.
  std::string utf8;
  std::string expected;
  for (int i = 0; i < 50000; ++i) {
    utf8 += "<td>\xE7\xB5\x82\xE5\x80\xA4</td>";  // 終値
    expected += "<td>\x8F\x49\x92\x6C</td>";
    if (i % 997 == 0) {
      utf8 += "\xF0\x9F\x98\x80\xFF";
      expected += "\x81\xAC?";
    }
  }
  EXPECT_EQ(convert(utf8, static_cast<int32_t>(utf8.size()) + 1), expected);
}

// UTF-8 for the code point `c`, which is no surrogate.
std::string utf8Of(uint32_t c) {
  std::string bytes;
  if (c < 0x80) {
    bytes += static_cast<char>(c);
  } else if (c < 0x800) {
    bytes += static_cast<char>(0xC0 | (c >> 6));
    bytes += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    bytes += static_cast<char>(0xE0 | (c >> 12));
    bytes += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    bytes += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    bytes += static_cast<char>(0xF0 | (c >> 18));
    bytes += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    bytes += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    bytes += static_cast<char>(0x80 | (c & 0x3F));
  }
  return bytes;
}

// What every byte through the system's converter gives, with the same room.
std::string convertPlainly(const std::string& utf8, int32_t capacity) {
  std::string out(static_cast<size_t>(capacity), '\xEE');
  int32_t stored = platform::convertUtf8ToShiftJisPlain(
      utf8.data(), static_cast<int32_t>(utf8.size()), out.data(), capacity);
  return out.substr(0, static_cast<size_t>(stored));
}

// Characters are converted one at a time and remembered from one text to
// the next: every character there is, in runs of every length, and again
// once remembered (characters sharing a place in what is remembered take
// it from each other), comes out as the whole run through the system's
// converter gives it.
TEST(ConvertRememberedTest, EveryCharacterAsTheSystemsConverterGivesIt) {
  std::string utf8;
  size_t runLength = 0;
  for (uint32_t c = 0x80; c <= 0x10FFFF; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    if (c >= 0x10000 && c % 251 != 0 && c != 0x20BB7 && c != 0x10FFFF) continue;
    utf8 += utf8Of(c);
    if (++runLength == c % 13 + 1) {
      utf8 += "<>";
      runLength = 0;
    }
  }
  const int32_t capacity = static_cast<int32_t>(utf8.size()) + 1;
  const std::string expected = convertPlainly(utf8, capacity);
  for (int time = 1; time <= 2; ++time) {
    EXPECT_EQ(convertBytes(utf8, capacity - 1, capacity), expected) << "time " << time;
  }
}

// Wherever the room ends, in characters converted afresh or remembered,
// with faults among them, the conversion stops where the system's
// converter stops.
TEST(ConvertRememberedTest, TheRoomEndsAsItWouldWithoutThem) {
  const uint32_t characters[] = {0xA5,   0xA2,   0xAC,    0x2212, 0x2014, 0x301C, 0xFF5E,
                                 0xFF71, 0xFF9E, 0x7D42,  0x9AD9, 0x2460, 0xAC00, 0x1F600,
                                 0x20BB7, 0x3042, 0x30A2, 0xFF21, 0x00E9, 0x0410};
  std::string utf8 = "x";
  for (int pass = 0; pass < 2; ++pass) {
    for (uint32_t c : characters) utf8 += utf8Of(c);
    utf8 += "\xE7\xB5\xFF";  // a sequence cut short, then no UTF-8 at all
  }
  const int32_t length = static_cast<int32_t>(utf8.size());
  for (int32_t capacity = 1; capacity <= length + 1; ++capacity) {
    EXPECT_EQ(convertBytes(utf8, length, capacity), convertPlainly(utf8, capacity)) << capacity;
  }
}

}  // namespace
