// The CSV quote file: one market's weekly figures, a header line and one
// line per stock, Shift_JIS, CR LF line ends.
#ifndef TARLOX_OUTPUT_CSV_FILE_H_
#define TARLOX_OUTPUT_CSV_FILE_H_

#include <cstdint>
#include <cstdio>
#include <string>

#include "parse/quote_row.h"

// `outputFolder` (ending with the path separator), the eight-digit week date,
// the suffix character unless it is a blank, and ".csv". The result may be
// longer than the platform's path limit; the caller decides what to do then.
std::string csvFileName(const char* outputFolder, int32_t year, int32_t month, int32_t day,
                        int32_t fileSuffix);

// The files are opened in binary mode: these write their own CR LF.
void writeCsvHeader(FILE* file);
void writeCsvRow(FILE* file, const QuoteRow& row);

#endif  // TARLOX_OUTPUT_CSV_FILE_H_
