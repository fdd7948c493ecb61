// What a Windows console is given: the Shift_JIS texts from code page 932
// and the names put into them as they are, whatever Shift_JIS can hold. A
// real console cannot be had where the tests run (Wine gives a redirected
// test program none), so the UTF-16 that WriteConsoleW gets is checked, and
// the Shift_JIS that a file or a pipe gets through the real call.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "config/message_text.h"
#include "platform/platform.h"
#include "support/temp_dir.h"

namespace {

// 書き込みフォルダ%sを作れません
const char kCannotMakeFolder[] =
    "\x8F\x91\x82\xAB\x8D\x9E\x82\xDD\x83\x74\x83\x48\x83\x8B\x83\x5F%s"
    "\x82\xF0\x8D\xEC\x82\xEA\x82\xDC\x82\xB9\x82\xF1\n";

TEST(ConsoleWindowsTest, AConsoleGetsTheNameItselfAndAStreamItsShiftJis) {
  const struct {
    const char* path;  // UTF-8
    const wchar_t* console;
    std::string stream;  // Shift_JIS
  } cases[] = {
      // A name Shift_JIS holds: the same text either way; 表 and ソ end in
      // 0x5C there, and stay whole.
      {"C:\\株価\\表ソ\\", L"書き込みフォルダC:\\株価\\表ソ\\を作れません\n",
       "\x8F\x91\x82\xAB\x8D\x9E\x82\xDD\x83\x74\x83\x48\x83\x8B\x83\x5F"
       "C:\\\x8A\x94\x89\xBF\\\x95\x5C\x83\x5C\\"
       "\x82\xF0\x8D\xEC\x82\xEA\x82\xDC\x82\xB9\x82\xF1\n"},
      // 𠮷 (a surrogate pair), é and ¥: the console has them, the stream 〓.
      {"C:\\ツール\\𠮷\\é¥\\", L"書き込みフォルダC:\\ツール\\\xD842\xDFB7\\\u00E9\u00A5\\を作れません\n",
       "\x8F\x91\x82\xAB\x8D\x9E\x82\xDD\x83\x74\x83\x48\x83\x8B\x83\x5F"
       "C:\\\x83\x63\x81\x5B\x83\x8B\\\x81\xAC\\\x81\xAC\x81\xAC\\"
       "\x82\xF0\x8D\xEC\x82\xEA\x82\xDC\x82\xB9\x82\xF1\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    platform::ConsoleText text = fillConsoleText(kCannotMakeFolder, {platform::hostValue(c.path)});
    EXPECT_EQ(text.shiftJis, c.stream);
    EXPECT_EQ(platform::consoleUtf16(text), std::wstring(c.console));

    // A file is no console: it gets the Shift_JIS bytes.
    TempDir dir;
    const std::string file = dir.file("stream");
    FILE* stream = std::fopen(file.c_str(), "wb");
    ASSERT_NE(stream, nullptr);
    platform::consoleWrite(stream, text);
    std::fclose(stream);
    EXPECT_EQ(readFile(file), c.stream);
  }
}

// Values that are no paths (numbers, Shift_JIS words) and several values in
// one text: each in its place.
TEST(ConsoleWindowsTest, PlainValuesAndSeveralNamesKeepTheirPlaces) {
  platform::ConsoleText text = fillConsoleText(
      "%s=%s, %s\n", {platform::hostValue("𠮷"), "\x95\x5C", platform::hostValue("a¥b")});
  EXPECT_EQ(text.shiftJis, "\x81\xAC=\x95\x5C, a\x81\xAC" "b\n");
  EXPECT_EQ(platform::consoleUtf16(text), std::wstring(L"\xD842\xDFB7=表, a\u00A5b\n"));
  platform::ConsoleText joined("[");
  joined += platform::hostValue("é");
  joined += "]";
  EXPECT_EQ(platform::consoleUtf16(joined), std::wstring(L"[\u00E9]"));
}

}  // namespace
