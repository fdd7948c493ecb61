// The names of a week's files, worked out from what the local test site
// serves, for the end-to-end tests.
#ifndef TARLOX_TESTS_E2E_WEEK_FILES_H_
#define TARLOX_TESTS_E2E_WEEK_FILES_H_

#include <cstdio>
#include <ctime>
#include <string>

#include "support/site_content.h"

// The week's date in the file's name: the heading's last day, and this
// year unless that day lies in the second half of a year and today in the
// first half of the next.
struct FileDate {
  int year, month, day;
};

inline FileDate fileDate(const SiteContent& content, int previousWeek) {
  WeekHeading heading = siteWeekHeading(content, previousWeek);
  time_t now = std::time(nullptr);
  const tm* today = std::localtime(&now);
  int year = today->tm_year + 1900;
  if (today->tm_mon + 1 <= 6 && heading.toMonth >= 7) --year;
  return FileDate{year, heading.toMonth, heading.toDay};
}

inline std::string dateText(const FileDate& date) {
  char text[32];
  std::snprintf(text, sizeof text, "%04d%02d%02d", date.year, date.month, date.day);
  return text;
}

// The market's CSV file, `letter` its market letter.
inline std::string csvFileFor(const FileDate& date, char letter) {
  return dateText(date) + letter + ".csv";
}

inline std::string datFileNameFor(const FileDate& date) {
  char text[32];
  std::snprintf(text, sizeof text, "W%02d%02d%02d.DAT", date.year % 100, date.month, date.day);
  return text;
}

#endif  // TARLOX_TESTS_E2E_WEEK_FILES_H_
