#include "output/dat_file.h"

#include <cmath>
#include <cstring>

namespace {

bool isShiftJisLeadByte(unsigned char c) {
  return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}

}  // namespace

std::string datFileName(const char* outputFolder, int32_t year, int32_t month, int32_t day) {
  // The year's third and fourth characters as "%4d" writes it, so that years
  // before 1000 still give two characters.
  char yearText[16];
  snprintf(yearText, sizeof yearText, "%4d", year);
  char rest[64];
  snprintf(rest, sizeof rest, "W%.2s%02d%02d.DAT", yearText + 2, month, day);
  return std::string(outputFolder) + rest;
}

void writeDatDateLine(FILE* file, int32_t year, int32_t month, int32_t day) {
  fprintf(file, "%04d%02d%02d\r\n", year, month, day);
}

void makeDatNameField(const char* name, char (&field)[kDatNameWidth + 1]) {
  size_t length = strnlen(name, kNameSize - 1);
  size_t out = 0;
  size_t in = 0;
  while (out < kDatNameWidth && in < length) {
    unsigned char c = static_cast<unsigned char>(name[in]);
    if (isShiftJisLeadByte(c)) {
      // A character cut by the field's end, or one without its second
      // byte, leaves a blank: a lone lead byte would make a Shift_JIS
      // reader take the repeat mark after it for its second half.
      if (out + 2 > kDatNameWidth || in + 1 >= length) {
        field[out++] = ' ';
        in += 2;
        continue;
      }
      field[out++] = name[in++];
      field[out++] = name[in++];
      continue;
    }
    // Line breaks and tabs would break the fixed-width line.
    field[out++] = (c == '\r' || c == '\n' || c == '\t') ? ' ' : name[in];
    ++in;
  }
  while (out < kDatNameWidth) field[out++] = ' ';
  field[kDatNameWidth] = '\0';
}

void writeDatRow(FILE* file, const QuoteRow& row, char (&previousCode)[kCodeSize]) {
  fprintf(file, "%4.*s ", kCodeSize - 1, row.code);
  char nameField[kDatNameWidth + 1];
  makeDatNameField(row.name, nameField);
  bool repeated = strncmp(row.code, previousCode, kCodeSize - 1) == 0;
  fprintf(file, "%s%c", nameField, repeated ? 'R' : ' ');
  size_t codeLength = strnlen(row.code, kCodeSize - 1);
  memcpy(previousCode, row.code, codeLength);
  previousCode[codeLength] = '\0';
  fprintf(file, "%s%s%s%s", datPriceField(row.open).c_str(), datPriceField(row.high).c_str(),
          datPriceField(row.low).c_str(), datPriceField(row.close).c_str());
  fprintf(file, "%10.1f%10d\r\n", row.per, row.volume);
}

std::string datPriceField(double value) {
  char rendering[400];
  snprintf(rendering, sizeof rendering, "%8.1f", value);
  char field[400];
  if (rendering[7] == '0') {
    // Whole prices lose their ".0"; the fraction is cut, not rounded. The
    // cut is done in floating point, as a conversion to int would overflow
    // from 2^31 on; adding 0.0 turns -0 into 0, as an integer would show it.
    double whole = std::trunc(value) + 0.0;
    snprintf(field, sizeof field, "%6.0f", whole);
  } else {
    snprintf(field, sizeof field, "%6.1f", value);
  }
  return field;
}
