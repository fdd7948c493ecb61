// The run log as the end-to-end tests compare it: the times its lines start
// with put out of the way, so that the rest is held byte for byte.
#ifndef TARLOX_TESTS_E2E_MASKED_LOG_H_
#define TARLOX_TESTS_E2E_MASKED_LOG_H_

#include <cstddef>
#include <string>
#include <vector>

#include "support/page_generator.h"
#include "support/run_program.h"

inline constexpr char kTimeMask[] = "YYYY-MM-DD hh:mm:ss";

// Whether a time ("2026-06-14 07:00:01") starts at `at`.
inline bool isTimeAt(const std::string& text, size_t at) {
  static const char kPattern[] = "dddd-dd-dd dd:dd:dd";
  if (text.size() < at + 19) return false;
  for (size_t i = 0; i < 19; ++i) {
    char c = text[at + i];
    bool digit = c >= '0' && c <= '9';
    if (kPattern[i] == 'd' ? !digit : c != kPattern[i]) return false;
  }
  return true;
}

// The line that names the settings file a run read ("設定ファイル: ..."),
// Shift_JIS.
inline std::string settingsFileLine(const std::string& path) {
  return utf8ToShiftJis("設定ファイル: ") + path + "\r\n";
}

// The log in Shift_JIS, the form the tests write its lines in: the POSIX
// build writes UTF-8 (a log that is not UTF-8 comes out mangled), the
// Windows build Shift_JIS.
inline std::string logInShiftJis(const std::string& log) {
  return testingWindowsProgram() ? log : utf8ToShiftJis(log);
}

// The log with the time that starts a line, where one does, replaced by
// the mask, and without the lines that name the settings file, which
// SettingsFileTest holds on their own; in Shift_JIS.
inline std::string masked(const std::string& log) {
  std::string result = logInShiftJis(log);
  const std::string settingsStart = utf8ToShiftJis("設定ファイル: ");
  for (size_t at = 0; at < result.size();) {
    if (result.compare(at, settingsStart.size(), settingsStart) == 0) {
      size_t lineEnd = result.find("\r\n", at);
      result.erase(at, lineEnd == std::string::npos ? std::string::npos : lineEnd + 2 - at);
      continue;
    }
    if (isTimeAt(result, at)) result.replace(at, 19, kTimeMask);
    size_t end = result.find("\r\n", at);
    if (end == std::string::npos) break;
    at = end + 2;
  }
  return result;
}

// A run's block as masked() leaves it: its start with the arguments and the
// week (UTF-8 here), `lines` (Shift_JIS, without their line ends), its end
// with the exit status, and the empty line after it.
inline std::string maskedLogBlock(const std::string& arguments, const std::string& week,
                                  const std::vector<std::string>& lines, int exitStatus) {
  std::string block =
      kTimeMask + utf8ToShiftJis(" 開始 引数: " + arguments + " 週: " + week) + "\r\n";
  for (const std::string& line : lines) block += line + "\r\n";
  return block + kTimeMask + utf8ToShiftJis(" 終了 終了コード: ") + std::to_string(exitStatus) +
         "\r\n\r\n";
}

#endif  // TARLOX_TESTS_E2E_MASKED_LOG_H_
