// The run log as the end-to-end tests compare it: the times its lines start
// with put out of the way, so that the rest is held byte for byte.
#ifndef TARLOX_TESTS_E2E_MASKED_LOG_H_
#define TARLOX_TESTS_E2E_MASKED_LOG_H_

#include <cstddef>
#include <string>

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

// The log with the time that starts a line, where one does, replaced by
// the mask.
inline std::string masked(const std::string& log) {
  std::string result = log;
  for (size_t at = 0; at < result.size();) {
    if (isTimeAt(result, at)) result.replace(at, 19, kTimeMask);
    size_t end = result.find("\r\n", at);
    if (end == std::string::npos) break;
    at = end + 2;
  }
  return result;
}

#endif  // TARLOX_TESTS_E2E_MASKED_LOG_H_
