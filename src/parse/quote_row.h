// One stock's figures for one week, as read from a row of the weekly page.
#ifndef TARLOX_PARSE_QUOTE_ROW_H_
#define TARLOX_PARSE_QUOTE_ROW_H_

#include <cstdint>

constexpr int kCodeSize = 16;  // bytes, NUL included
constexpr int kNameSize = 64;  // bytes, NUL included
constexpr int kRowsPerPage = 50;

struct QuoteRow {
  char code[kCodeSize];
  char name[kNameSize];  // Shift_JIS
  double open;
  double high;
  double low;
  double close;
  double per;
  double dividend;
  int32_t volume;
};

#endif  // TARLOX_PARSE_QUOTE_ROW_H_
