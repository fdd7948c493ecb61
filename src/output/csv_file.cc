#include "output/csv_file.h"

#include <cstring>

namespace {

// A name holding one of these would split the line or its field, so it is
// quoted; all other names stay as they are, which keeps ordinary files
// byte-identical to those of earlier versions. Shift_JIS trail bytes are
// 0x40 and above, so a byte-wise search cannot mistake half a character for
// one of them.
bool needsQuoting(const char* name, size_t length) {
  for (size_t i = 0; i < length; ++i) {
    char c = name[i];
    if (c == ',' || c == '"' || c == '\r' || c == '\n') return true;
  }
  return false;
}

void writeName(FILE* file, const char* name) {
  size_t length = strnlen(name, kNameSize - 1);
  if (!needsQuoting(name, length)) {
    fwrite(name, 1, length, file);
    return;
  }
  fputc('"', file);
  for (size_t i = 0; i < length; ++i) {
    if (name[i] == '"') fputc('"', file);
    fputc(name[i], file);
  }
  fputc('"', file);
}

}  // namespace

std::string csvFileName(const char* outputFolder, int32_t year, int32_t month, int32_t day,
                        int32_t fileSuffix) {
  char date[64];
  if (fileSuffix == ' ') {
    snprintf(date, sizeof date, "%04d%02d%02d.csv", year, month, day);
  } else {
    snprintf(date, sizeof date, "%04d%02d%02d%c.csv", year, month, day,
             static_cast<char>(fileSuffix));
  }
  return std::string(outputFolder) + date;
}

void writeCsvHeader(FILE* file) {
  fputs(
      "\x83\x52\x81\x5B\x83\x68"  // コード
      ","
      "\x96\xC1\x95\xBF\x96\xBC"  // 銘柄名
      ","
      "\x8E\x6E\x92\x6C"  // 始値
      ","
      "\x8D\x82\x92\x6C"  // 高値
      ","
      "\x88\xC0\x92\x6C"  // 安値
      ","
      "\x8F\x49\x92\x6C"  // 終値
      ","
      "\x82\x6F\x82\x64\x82\x71"  // ＰＥＲ (full-width letters)
      ","
      "\x94\x7A\x93\x96"  // 配当
      ","
      "\x8F\x6F\x97\x88\x8D\x82"  // 出来高
      "\r\n",
      file);
}

void writeCsvRow(FILE* file, const QuoteRow& row) {
  // The precision keeps the reads inside the field even if a code ever
  // arrived without its NUL.
  fprintf(file, "%4.*s,", kCodeSize - 1, row.code);
  writeName(file, row.name);
  fprintf(file, ",%.1f,%.1f,%.1f,%.1f,%.1f,%.2f,%d\r\n", row.open, row.high, row.low, row.close,
          row.per, row.dividend, row.volume);
}
