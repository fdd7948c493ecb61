// What the program's files must hold for what the local test site serves,
// built from the site's documented stock table and the file formats, never
// from what the program wrote before.
#ifndef TARLOX_TESTS_E2E_EXPECTED_FILES_H_
#define TARLOX_TESTS_E2E_EXPECTED_FILES_H_

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "e2e/week_files.h"
#include "support/page_generator.h"
#include "support/site_content.h"

// The two stocks of the file formats' worked examples, as the site shows them.
inline const FakeStock kExampleHolding = {
    "1234",
    "見本工業ホールディングス",
    {"1,500", "1,580", "1,490.5", "1,575", "+75", "+5.0%", "15.3", "40.00", "123,400"}};
inline const FakeStock kExampleAbc = {
    "567", "ABC", {"98", "99.96", "97.5", "99.5", "+1.5", "+1.5%", "8.4", "2.50", "2,500"}};

inline const std::string kCsvHeader =
    utf8ToShiftJis("コード,銘柄名,始値,高値,安値,終値,ＰＥＲ,配当,出来高\r\n");

// A cell's number: its digits and points, read as far as they form one.
inline double cellNumber(const std::string& cell) {
  std::string kept;
  for (char c : cell) {
    if ((c >= '0' && c <= '9') || c == '.') kept += c;
  }
  return std::strtod(kept.c_str(), nullptr);
}

inline int32_t cellVolume(const std::string& cell) {
  long long value = 0;
  for (char c : cell) {
    if (c == '.') break;
    if (c >= '0' && c <= '9') value = std::min(value * 10 + (c - '0'), 2147483647LL);
  }
  return static_cast<int32_t>(value);
}

inline std::string csvName(const std::string& name) {
  if (name.find_first_of(",\"\r\n") == std::string::npos) return name;
  std::string quoted = "\"";
  for (char c : name) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
}

inline std::string csvLine(const FakeStock& stock) {
  char numbers[512];
  std::snprintf(numbers, sizeof numbers, ",%.1f,%.1f,%.1f,%.1f,%.1f,%.2f,%d\r\n",
                cellNumber(stock.cells[0]), cellNumber(stock.cells[1]), cellNumber(stock.cells[2]),
                cellNumber(stock.cells[3]), cellNumber(stock.cells[6]), cellNumber(stock.cells[7]),
                cellVolume(stock.cells[8]));
  char code[64];
  std::snprintf(code, sizeof code, "%4s,", stock.code.c_str());
  return code + csvName(utf8ToShiftJis(stock.name)) + numbers;
}

// Eight bytes of the Shift_JIS name; a double-byte character that does not
// fit whole gives a blank.
inline std::string datNameField(const std::string& shiftJis) {
  std::string field;
  for (size_t i = 0; i < shiftJis.size() && field.size() < 8;) {
    unsigned char c = static_cast<unsigned char>(shiftJis[i]);
    bool lead = (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
    if (lead && field.size() + 2 > 8) break;
    size_t width = lead ? 2 : 1;
    field += shiftJis.substr(i, width);
    i += width;
  }
  field.resize(8, ' ');
  return field;
}

inline std::string datPrice(double value) {
  char rendering[64];
  std::snprintf(rendering, sizeof rendering, "%8.1f", value);
  char field[64];
  if (rendering[7] == '0') {
    std::snprintf(field, sizeof field, "%6lld", static_cast<long long>(value));
  } else {
    std::snprintf(field, sizeof field, "%6.1f", value);
  }
  return field;
}

inline std::string datLine(const FakeStock& stock, bool repeated) {
  char code[64];
  std::snprintf(code, sizeof code, "%4s ", stock.code.c_str());
  char tail[64];
  std::snprintf(tail, sizeof tail, "%10.1f%10d\r\n", cellNumber(stock.cells[6]),
                cellVolume(stock.cells[8]));
  return code + datNameField(utf8ToShiftJis(stock.name)) + (repeated ? "R" : " ") +
         datPrice(cellNumber(stock.cells[0])) + datPrice(cellNumber(stock.cells[1])) +
         datPrice(cellNumber(stock.cells[2])) + datPrice(cellNumber(stock.cells[3])) + tail;
}

inline std::string expectedCsv(const SiteContent& content, int siteCode, int previousWeek) {
  std::string file = kCsvHeader;
  for (const FakeStock& stock : siteMarketStocks(content, siteCode, previousWeek)) {
    file += csvLine(stock);
  }
  return file;
}

// The scanner file of a week: its date line, then both markets' rows, a
// code that repeats the row before it marked even across the two.
inline std::string expectedDat(const SiteContent& content, int previousWeek) {
  std::string file = dateText(fileDate(content, previousWeek)) + "\r\n";
  std::string previousCode;
  for (int siteCode : {11, 12}) {
    for (const FakeStock& stock : siteMarketStocks(content, siteCode, previousWeek)) {
      file += datLine(stock, stock.code == previousCode);
      previousCode = stock.code;
    }
  }
  return file;
}

#endif  // TARLOX_TESTS_E2E_EXPECTED_FILES_H_
