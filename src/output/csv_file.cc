#include "output/csv_file.h"

#include <charconv>
#include <cmath>
#include <cstdint>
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

// The name as its field: as it stands, or quoted with its quotes doubled.
char* putName(char* at, const char* name) {
  size_t length = strnlen(name, kNameSize - 1);
  if (!needsQuoting(name, length)) {
    std::memcpy(at, name, length);
    return at + length;
  }
  *at++ = '"';
  for (size_t i = 0; i < length; ++i) {
    if (name[i] == '"') *at++ = '"';
    *at++ = name[i];
  }
  *at++ = '"';
  return at;
}

// ",%.*f", as printf writes it in the C locale: the exact binary value
// rounded to `decimals` (1 or 2) places, its ties to even. A figure is
// mostly a price of a few digits, whose scaled product lies far below 2^51:
// there every half-way point is a double, so the product rounded to a
// double lies on the same side of each as the exact product does, and
// unless it lies on one, its nearest integer is the exact product's. The
// rest (a product on a half-way point, a huge value, an infinity) goes to
// to_chars with a precision, which gives printf's text, at a larger cost.
char* putFigure(char* at, char* end, double value, int decimals) {
  *at++ = ',';
  const double scale = decimals == 1 ? 10.0 : 100.0;
  const double product = value * scale;
  if (std::fabs(product) < 0x1p51) {
    const double nearest = std::nearbyint(product);
    if (std::fabs(product - nearest) != 0.5) {
      // The sign is the value's own: -0.04 shows as "-0.0", as printf has it.
      if (std::signbit(value)) *at++ = '-';
      uint64_t units = static_cast<uint64_t>(std::fabs(nearest));
      uint64_t whole = decimals == 1 ? units / 10 : units / 100;
      uint64_t fraction = units - whole * (decimals == 1 ? 10 : 100);
      at = std::to_chars(at, end, whole).ptr;
      *at++ = '.';
      if (decimals == 2) *at++ = static_cast<char>('0' + fraction / 10);
      *at++ = static_cast<char>('0' + fraction % 10);
      return at;
    }
  }
  return std::to_chars(at, end, value, std::chars_format::fixed, decimals).ptr;
}

// The longest a double can take with two decimals: 309 digits before the
// point, the sign, the point and the decimals.
constexpr size_t kFigureRoom = 320;
// The code (at most 15 bytes), the name quoted with every byte doubled,
// six figures, the volume (11 bytes at most), the separators and CR LF.
constexpr size_t kLineRoom = kCodeSize + 2 * kNameSize + 6 * kFigureRoom + 32;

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
  // The line is made whole and written at once, as "%4.*s," then the name,
  // then ",%.1f" five times, ",%.2f", ",%d" and CR LF would write it: the
  // figures through printf were most of what a page's lines cost.
  char line[kLineRoom];
  char* const end = line + sizeof line;
  char* at = line;
  // The bound keeps the read inside the field even if a code ever arrived
  // without its NUL; a code under four bytes is right-aligned.
  size_t codeLength = strnlen(row.code, kCodeSize - 1);
  for (size_t pad = codeLength; pad < 4; ++pad) *at++ = ' ';
  std::memcpy(at, row.code, codeLength);
  at += codeLength;
  *at++ = ',';
  at = putName(at, row.name);
  at = putFigure(at, end, row.open, 1);
  at = putFigure(at, end, row.high, 1);
  at = putFigure(at, end, row.low, 1);
  at = putFigure(at, end, row.close, 1);
  at = putFigure(at, end, row.per, 1);
  at = putFigure(at, end, row.dividend, 2);
  *at++ = ',';
  at = std::to_chars(at, end, row.volume).ptr;
  *at++ = '\r';
  *at++ = '\n';
  fwrite(line, 1, static_cast<size_t>(at - line), file);
}
