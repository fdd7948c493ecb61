/*
 * Checks which bytes console output puts on a stream under different locale variables: Shift_JIS
 * text arrives unchanged unless the locale setting that takes effect names UTF-8, and is converted
 * if it does. The tests pass a lambda to one helper, which sets the three variables, runs the
 * lambda on a temporary file and reads the bytes back. The environment belongs to the whole
 * process, so the helper puts the old values back before it returns.
 */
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

TEST(ConsolePosixTest, ConvertsOnlyForUtf8Locales) {
  struct Case {
    const char* lcAll;
    const char* lcCtype;
    const char* lang;
    const char* expected;
  } cases[] = {
      {"C", nullptr, nullptr, kShiftJis},
      {nullptr, nullptr, nullptr, kShiftJis},
      {nullptr, nullptr, "ja_JP.UTF-8", kUtf8},
      {nullptr, nullptr, "en_US.utf8", kUtf8},
      {nullptr, nullptr, "C.UTF-8@euro", kUtf8},
      {nullptr, nullptr, "ja_JP.SJIS", kShiftJis},
      {nullptr, "ja_JP.UTF-8", "C", kUtf8},            // LC_CTYPE before LANG
      {"C", "ja_JP.UTF-8", "ja_JP.UTF-8", kShiftJis},  // LC_ALL wins
      {"", "", "ja_JP.UTF-8", kUtf8},                  // empty values do not count
  };
  for (const Case& c : cases) {
    EXPECT_EQ(written(c.lcAll, c.lcCtype, c.lang,
                      [](FILE* stream) { platform::consoleWrite(stream, kShiftJis); }),
              c.expected)
        << (c.lang ? c.lang : "") << (c.lcCtype ? c.lcCtype : "") << (c.lcAll ? c.lcAll : "");
  }
}

TEST(ConsolePosixTest, InvalidBytesBecomeQuestionMarksAndTheRestSurvives) {
  // An undefined byte in the middle, and a lead byte cut off at the end.
  EXPECT_EQ(written(nullptr, nullptr, "ja_JP.UTF-8",
                    [](FILE* stream) {
                      // The literal is split because b and c are hex digits and would be taken
                      // into the escape before them. 82 A0 is a whole character and becomes E3 81
                      // 82.
                      platform::consoleWrite(stream,
                                             "a\xA0"
                                             "b\x82\xA0"
                                             "c\x81");
                    }),
            "a?b\xE3\x81\x82"
            "c?");
}

TEST(ConsolePosixTest, PrintfFormatsWithAPointAndConverts) {
  EXPECT_EQ(written(nullptr, nullptr, "C",
                    [](FILE* stream) {
                      platform::consolePrintf(stream, "%d\x95\x62\x91\xD2\x8B\x40 %.1f", 50, 2.5);
                    }),
            "50\x95\x62\x91\xD2\x8B\x40 2.5");  // 50秒待機 2.5
  EXPECT_EQ(written(nullptr, nullptr, "ja_JP.UTF-8",
                    [](FILE* stream) {
                      // The format itself is Shift_JIS: its three two-byte characters become three
                      // bytes each, so 7 bytes grow to 10.
                      platform::consolePrintf(stream, "%d\x95\x62\x91\xD2\x8B\x40", 5);
                    }),
            "5\xE7\xA7\x92\xE5\xBE\x85\xE6\xA9\x9F");
}

}  // namespace
