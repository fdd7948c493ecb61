// libFuzzer target for the weekly page parser: arbitrary bytes, made
// NUL-terminated, go to parseWeekPage with both periods, to extractText from
// several positions, to the three filters, to the number conversions and to
// the one-pass cell readers.
// Besides the sanitizers' checks it asserts the parser's promises: bounded,
// NUL-terminated texts, a row table whose size is the row count, names and
// codes that are one tidy line each, a forward-only stop position, filters
// that never lengthen a text.
//
// Seeds: fuzz/seeds/week_page_parser_fuzz/ (Shift_JIS pages made from the
// test fixtures and the page generator).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "parse/number_text.h"
#include "parse/week_page_parser.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

// A name or code holds no tab, CR or LF, and no blank at either end.
void checkTidy(const char* field) {
  size_t length = std::strlen(field);
  check(std::strpbrk(field, "\t\r\n") == nullptr);
  check(length > 0 && field[0] != ' ' && field[length - 1] != ' ');
}

void checkRows(const char* text, int32_t previousWeek) {
  int32_t month = -1, day = -1, rowCount = -1;
  std::vector<QuoteRow> rows;
  rows.reserve(kRowsPerPage);
  int result = parseWeekPage(text, previousWeek, &month, &day, &rowCount, rows);
  check(result == 0 || result == -1);
  check(rowCount >= 0 && rows.size() == static_cast<size_t>(rowCount));
  check((result == 0) == (rowCount > 0));
  // month and day are written together or not at all; the heading's numbers
  // are read after blankNonDigits, so they have no sign.
  check((month == -1) == (day == -1));
  check(month >= -1 && day >= -1);
  for (const QuoteRow& row : rows) {
    check(std::memchr(row.name, '\0', kNameSize) != nullptr);
    check(std::memchr(row.code, '\0', kCodeSize) != nullptr);
    check(row.name[0] != '\0' && row.code[0] != '\0');
    checkTidy(row.name);
    checkTidy(row.code);
    check(row.open >= 0 && row.high >= 0 && row.low >= 0 && row.close >= 0);
    check(row.per >= 0 && row.dividend >= 0 && row.volume >= 0);
  }
}

void checkFilter(void (*filter)(char*), const char* text, size_t length) {
  std::vector<char> copy(text, text + length + 1);
  filter(copy.data());
  check(std::strlen(copy.data()) <= length);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The text on the heap with exactly one byte for the NUL, so that
  // AddressSanitizer sees any read past the end.
  char* text = static_cast<char*>(std::malloc(size + 1));
  std::memcpy(text, data, size);
  text[size] = '\0';
  size_t length = std::strlen(text);

  checkRows(text, 0);
  checkRows(text, 1);

  // extractText from the start, the middle, a spot chosen by the input and
  // the end, into a buffer of exactly kExtractSize bytes.
  char* out = static_cast<char*>(std::malloc(kExtractSize));
  size_t starts[] = {0, length / 2, size > 0 ? data[0] * length / 256 : 0, length};
  for (size_t start : starts) {
    const char* stop = extractText(text + start, out);
    check(stop >= text + start && stop <= text + length);
    check(std::strlen(out) < static_cast<size_t>(kExtractSize));
    check(*stop == '\0' || *stop == '<');
  }
  std::free(out);

  checkFilter(blankNonDigits, text, length);
  checkFilter(keepDigitsAndPoint, text, length);
  checkFilter(stripSignsAndCommas, text, length);
  double value = decimalFromText(text);
  check(value == value);  // never NaN
  (void)integerFromText(text);

  // The one-pass cell readers, where they take a text, read it as the
  // filters and the conversions do, to the bit.
  std::vector<char> kept(text, text + length + 1);
  keepDigitsAndPoint(kept.data());
  double longWay = decimalFromText(kept.data());
  double oneDecimal;
  if (decimalFromCellText(text, text + length, &oneDecimal)) {
    check(std::memcmp(&oneDecimal, &longWay, sizeof longWay) == 0);
  }
  stripSignsAndCommas(kept.data());
  int32_t oneInteger;
  if (integerFromCellText(text, text + length, &oneInteger)) {
    check(oneInteger == integerFromText(kept.data()));
  }

  std::free(text);
  return 0;
}
