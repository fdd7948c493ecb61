// The scanner-compatible DAT file: the weekly figures of two markets as
// fixed-width lines under one date line, Shift_JIS, CR LF line ends.
#ifndef TARLOX_OUTPUT_DAT_FILE_H_
#define TARLOX_OUTPUT_DAT_FILE_H_

#include <cstdint>
#include <cstdio>
#include <string>

#include "parse/quote_row.h"

// Bytes of the name field of a row line.
constexpr int kDatNameWidth = 8;

// `outputFolder` (ending with the path separator), "W", the year's last two
// digits, month, day and ".DAT". May be longer than the platform's path
// limit; the caller decides what to do then.
std::string datFileName(const char* outputFolder, int32_t year, int32_t month, int32_t day);

// The files are opened in binary mode: these write their own CR LF.
void writeDatDateLine(FILE* file, int32_t year, int32_t month, int32_t day);

// Writes one row line, marked R when its code equals `previousCode` (the
// code of the line written before it; empty for the first), then makes
// `previousCode` the row's code.
void writeDatRow(FILE* file, const QuoteRow& row, char (&previousCode)[kCodeSize]);

// One price field: a whole number without decimals, else one decimal.
std::string datPriceField(double value);

// The name field: exactly kDatNameWidth bytes plus a NUL in `field`.
void makeDatNameField(const char* name, char (&field)[kDatNameWidth + 1]);

#endif  // TARLOX_OUTPUT_DAT_FILE_H_
