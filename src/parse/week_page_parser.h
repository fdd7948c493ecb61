// Reads the week's date and the stock rows out of one weekly page.
#ifndef TARLOX_PARSE_WEEK_PAGE_PARSER_H_
#define TARLOX_PARSE_WEEK_PAGE_PARSER_H_

#include <cstdint>
#include <vector>

#include "parse/quote_row.h"

constexpr int kExtractSize = 512;  // bytes, NUL included

// Parses the NUL-terminated Shift_JIS page `text`. Returns 0 when at least
// one complete row was read, -1 otherwise. `rows` is resized to the complete
// rows (the caller keeps it to reuse its storage); `rowCount` tells their
// number. `month` and `day` are written only when the week heading is found
// with all four of its numbers.
int parseWeekPage(const char* text, int32_t previousWeek, int32_t* month, int32_t* day,
                  int32_t* rowCount, std::vector<QuoteRow>& rows);

// Copies the first run of text outside tags from `position` into `out`
// (kExtractSize bytes; a longer run keeps its first kExtractSize - 1 bytes)
// and returns the position where the scan stopped.
const char* extractText(const char* position, char* out);

// In-place filters that prepare extracted texts for number conversion.
void blankNonDigits(char* text);
void keepDigitsAndPoint(char* text);
void stripSignsAndCommas(char* text);

#endif  // TARLOX_PARSE_WEEK_PAGE_PARSER_H_
