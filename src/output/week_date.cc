#include "output/week_date.h"

namespace {

// The inverse of dayNumber.
LocalDate dateOf(int64_t days) {
  days += 719468;
  int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  int64_t dayOfEra = days - era * 146097;
  int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  int64_t shiftedMonth = (5 * dayOfYear + 2) / 153;
  int32_t day = static_cast<int32_t>(dayOfYear - (153 * shiftedMonth + 2) / 5 + 1);
  int32_t month = static_cast<int32_t>(shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9);
  int32_t year = static_cast<int32_t>(yearOfEra + era * 400 + (month <= 2 ? 1 : 0));
  return LocalDate{year, month, day};
}

}  // namespace

int64_t dayNumber(const LocalDate& date) {
  // Years that start in March put the leap day at the end of the year.
  int64_t year = date.year - (date.month <= 2 ? 1 : 0);
  int64_t era = (year >= 0 ? year : year - 399) / 400;
  int64_t yearOfEra = year - era * 400;
  int64_t shiftedMonth = date.month > 2 ? date.month - 3 : date.month + 9;
  int64_t dayOfYear = (153 * shiftedMonth + 2) / 5 + date.day - 1;
  int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + dayOfEra - 719468;
}

LocalDate mondayOf(const LocalDate& date) {
  int64_t days = dayNumber(date);
  // 1970-01-01 was a Thursday: three days after a Monday.
  int64_t sinceMonday = ((days + 3) % 7 + 7) % 7;
  return dateOf(days - sinceMonday);
}
