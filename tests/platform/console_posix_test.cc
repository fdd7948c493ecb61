#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/platform.h"

namespace {

// Runs `write` against a temporary stream with the given locale variables
// and returns the bytes that reached it.
template <typename Write>
std::string written(const char* lcAll, const char* lcCtype, const char* lang, Write write) {
  struct Saved {
    const char* name;
    std::string value;
    // Keeps an unset variable apart from an empty one, so that the restore removes it again
    // instead of leaving it empty.
    bool set;
  } saved[] = {{"LC_ALL", "", false}, {"LC_CTYPE", "", false}, {"LANG", "", false}};
  const char* wanted[] = {lcAll, lcCtype, lang};
  for (int i = 0; i < 3; ++i) {
    const char* old = std::getenv(saved[i].name);
    saved[i].set = old != nullptr;
    // Copied, since the setenv or unsetenv below may invalidate the pointer from getenv.
    if (old) saved[i].value = old;
    // Null unsets the variable, while "" sets it to an empty value.
    if (wanted[i])
      setenv(saved[i].name, wanted[i], 1);
    else
      unsetenv(saved[i].name);
  }
  FILE* stream = std::tmpfile();
  write(stream);
  // C requires a reposition between writing a stream and reading it; this also flushes what was
  // written.
  std::rewind(stream);
  std::string bytes;
  // An int, so that a 0xFF byte stays distinct from EOF.
  int c;
  while ((c = std::fgetc(stream)) != EOF) bytes.push_back(static_cast<char>(c));
  std::fclose(stream);
  for (const Saved& s : saved) {
    if (s.set)
      setenv(s.name, s.value.c_str(), 1);
    else
      unsetenv(s.name);
  }
  return bytes;
}

const char kShiftJis[] = "end \x8E\xE6\x93\xBE\x95\x73\x94\x5C\n";  // end 取得不能
const char kUtf8[] = "end \xE5\x8F\x96\xE5\xBE\x97\xE4\xB8\x8D\xE8\x83\xBD\n";
const char kEucJp[] = "end \xBC\xE8\xC6\xC0\xC9\xD4\xC7\xBD\n";

// The locale's character set decides, whether or not the locale is
// generated on this machine: the C locale and none mean UTF-8, as under
// cron or in a container; only a Shift_JIS locale passes the bytes as they
// are.
TEST(ConsolePosixTest, FollowsTheLocalesCharacterSet) {
  struct Case {
    const char* lcAll;
    const char* lcCtype;
    const char* lang;
    const char* expected;
  } cases[] = {
      {"C", nullptr, nullptr, kUtf8},
      {"POSIX", nullptr, nullptr, kUtf8},
      {nullptr, nullptr, nullptr, kUtf8},
      {nullptr, nullptr, "C", kUtf8},
      {nullptr, nullptr, "ja_JP.UTF-8", kUtf8},
      {nullptr, nullptr, "en_US.utf8", kUtf8},
      {nullptr, nullptr, "C.UTF-8@euro", kUtf8},
      {nullptr, nullptr, "ja_JP.SJIS", kShiftJis},
      {nullptr, nullptr, "ja_JP.Shift_JIS", kShiftJis},
      {nullptr, nullptr, "ja_JP.CP932", kShiftJis},
      {nullptr, nullptr, "ja_JP.EUC-JP", kEucJp},
      {nullptr, nullptr, "ja_JP.eucJP", kEucJp},
      // A set without Japanese: one mark for each character it lacks.
      {nullptr, nullptr, "en_US.ISO-8859-1", "end ????\n"},
      // A set the converter does not know: UTF-8, the likeliest terminal.
      {nullptr, nullptr, "xx_XX.NO-SUCH-SET", kUtf8},
      {nullptr, "ja_JP.SJIS", "C", kShiftJis},         // LC_CTYPE before LANG
      {nullptr, "C", "ja_JP.SJIS", kUtf8},
      {"C", "ja_JP.SJIS", "ja_JP.SJIS", kUtf8},        // LC_ALL wins
      {"ja_JP.SJIS", "ja_JP.UTF-8", "C", kShiftJis},
      {"", "", "ja_JP.SJIS", kShiftJis},               // empty values do not count
  };
  // Twice, so that a locale that follows another is never answered with
  // the converter of the one before.
  for (int round = 0; round < 2; ++round) {
    for (const Case& c : cases) {
      EXPECT_EQ(written(c.lcAll, c.lcCtype, c.lang,
                        [](FILE* stream) { platform::consoleWrite(stream, kShiftJis); }),
                c.expected)
          << (c.lang ? c.lang : "") << " " << (c.lcCtype ? c.lcCtype : "") << " "
          << (c.lcAll ? c.lcAll : "");
    }
  }
}

TEST(ConsolePosixTest, InvalidBytesBecomeQuestionMarksAndTheRestSurvives) {
  // An undefined byte in the middle, a lead byte before an ASCII letter, and
  // a lead byte cut off at the end.
  for (const char* locale : {"C.UTF-8", "C"}) {
    EXPECT_EQ(written(nullptr, nullptr, locale,
                      [](FILE* stream) {
                        platform::consoleWrite(stream,
                                               "a\xA0"
                                               "b\x82\xA0"
                                               "c\x81 "
                                               "d\x81");
                      }),
              "a?b\xE3\x81\x82"
              "c? d?")
        << locale;
  }
}

TEST(ConsolePosixTest, ACharacterTheSetLacksIsOneMark) {
  // 取①得: EUC-JP has no circled digits.
  EXPECT_EQ(written(nullptr, nullptr, "ja_JP.EUC-JP",
                    [](FILE* stream) { platform::consoleWrite(stream, "\x8E\xE6\x87\x40\x93\xBE\n"); }),
            "\xBC\xE8?\xC6\xC0\n");
  EXPECT_EQ(written(nullptr, nullptr, "C",
                    [](FILE* stream) { platform::consoleWrite(stream, "\x8E\xE6\x87\x40\x93\xBE\n"); }),
            "\xE5\x8F\x96\xE2\x91\xA0\xE5\xBE\x97\n");
}

TEST(ConsolePosixTest, AsciiGoesOutAsItIs) {
  const char text[] = "Tarlox v1.04 ... end\n\\~";
  for (const char* locale : {"C", "ja_JP.SJIS", "ja_JP.EUC-JP", "en_US.ISO-8859-1"}) {
    EXPECT_EQ(written(locale, nullptr, nullptr,
                      [&](FILE* stream) { platform::consoleWrite(stream, text); }),
              text)
        << locale;
  }
}

TEST(ConsolePosixTest, PrintfFormatsWithAPointAndConverts) {
  EXPECT_EQ(written(nullptr, nullptr, "ja_JP.SJIS",
                    [](FILE* stream) {
                      platform::consolePrintf(stream, "%d\x95\x62\x91\xD2\x8B\x40 %.1f", 50, 2.5);
                    }),
            "50\x95\x62\x91\xD2\x8B\x40 2.5");  // 50秒待機 2.5
  for (const char* locale : {"ja_JP.UTF-8", "C"}) {
    EXPECT_EQ(written(nullptr, nullptr, locale,
                      [](FILE* stream) {
                        platform::consolePrintf(stream, "%d\x95\x62\x91\xD2\x8B\x40", 5);
                      }),
              "5\xE7\xA7\x92\xE5\xBE\x85\xE6\xA9\x9F")
        << locale;
  }
}

// The run log on POSIX: UTF-8, whatever the locale; bytes that are no
// Shift_JIS as '?', never passed on raw.
TEST(ConsolePosixTest, TheRunLogIsUtf8) {
  for (const char* locale : {"C", "ja_JP.SJIS"}) {
    EXPECT_EQ(written(locale, nullptr, nullptr,
                      [](FILE* stream) {
                        std::string text = platform::runLogText(
                            "2026-12-12 07:00:01 \x8A\x4A\x8E\x6E\r\n\xA0\x81\r\n");
                        std::fwrite(text.data(), 1, text.size(), stream);
                      }),
              "2026-12-12 07:00:01 \xE9\x96\x8B\xE5\xA7\x8B\r\n??\r\n")  // 開始
        << locale;
  }
  EXPECT_EQ(platform::runLogText("end\r\n"), "end\r\n");
  EXPECT_EQ(platform::runLogText(""), "");
}

}  // namespace
