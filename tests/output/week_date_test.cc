#include "output/week_date.h"

#include <gtest/gtest.h>

namespace {

// Day numbers order dates across months, leap days and years, so that a
// week in December is before one in January.
TEST(WeekDateTest, DayNumbersCountDaysSince1970) {
  const struct {
    LocalDate date;
    int64_t days;
  } cases[] = {
      {{1970, 1, 1}, 0},           {{1969, 12, 31}, -1},      {{2000, 2, 29}, 11016},
      {{2000, 3, 1}, 11017},       {{2025, 6, 13}, 20252},    {{2025, 12, 26}, 20448},
      {{2026, 1, 2}, 20455},       {{2100, 3, 1}, 47541},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.date.year) + "-" + std::to_string(c.date.month) + "-" +
                 std::to_string(c.date.day));
    EXPECT_EQ(dayNumber(c.date), c.days);
  }
}

// Weeks run from Monday to Sunday; a Monday is its own.
TEST(WeekDateTest, TheMondayOfADatesWeek) {
  const struct {
    LocalDate date;
    LocalDate monday;
  } cases[] = {
      {{2025, 6, 9}, {2025, 6, 9}},     // a Monday
      {{2025, 6, 13}, {2025, 6, 9}},    // a Friday
      {{2025, 6, 14}, {2025, 6, 9}},    // a Saturday
      {{2025, 6, 15}, {2025, 6, 9}},    // a Sunday
      {{2025, 6, 16}, {2025, 6, 16}},   // the next Monday
      {{2025, 7, 3}, {2025, 6, 30}},    // across a month
      {{2026, 1, 2}, {2025, 12, 29}},   // across a year
      {{2024, 3, 1}, {2024, 2, 26}},    // across a leap day
      {{1970, 1, 1}, {1969, 12, 29}},   // before day 0
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.date.year) + "-" + std::to_string(c.date.month) + "-" +
                 std::to_string(c.date.day));
    EXPECT_EQ(mondayOf(c.date), c.monday);
  }
}

}  // namespace
