// Calendar dates of the weeks a job deals in, and the arithmetic that tells
// one week from an earlier one.
#ifndef TARLOX_OUTPUT_WEEK_DATE_H_
#define TARLOX_OUTPUT_WEEK_DATE_H_

#include <cstdint>

struct LocalDate {
  int32_t year;   // four digits
  int32_t month;  // 1-12; 0 in a date that is not known
  int32_t day;    // 1-31

  bool operator==(const LocalDate&) const = default;
};

// Days since 1970-01-01 in the proleptic Gregorian calendar, so that an
// earlier date is a smaller number whatever month or year lies between.
int64_t dayNumber(const LocalDate& date);

// The Monday of the week (Monday to Sunday) that `date` lies in.
LocalDate mondayOf(const LocalDate& date);

#endif  // TARLOX_OUTPUT_WEEK_DATE_H_
