// The weekly quote page parser: the week's date and one QuoteRow per stock
// row, read by byte-wise marker search and extractText.
#include "parse/week_page_parser.h"

#include <cstddef>
#include <cstring>
#include <limits>
#include <string_view>

#include "parse/number_text.h"

namespace {

// Marker texts, as the page's Shift_JIS (code page 932) bytes.
// "該当データがありません"
constexpr std::string_view kNoDataMarker =
    "\x8a\x59\x93\x96\x83\x66\x81\x5b\x83\x5e\x82\xaa\x82\xa0\x82\xe8\x82\xdc\x82\xb9\x82\xf1";
// "前週の動き（"
constexpr std::string_view kPreviousWeekHeading =
    "\x91\x4f\x8f\x54\x82\xcc\x93\xae\x82\xab\x81\x69";
// "週初からの動き（"
constexpr std::string_view kCurrentWeekHeading =
    "\x8f\x54\x8f\x89\x82\xa9\x82\xe7\x82\xcc\x93\xae\x82\xab\x81\x69";
// "今週の動き（"
constexpr std::string_view kThisWeekHeading = "\x8d\xa1\x8f\x54\x82\xcc\x93\xae\x82\xab\x81\x69";
constexpr std::string_view kNkdLink = "<a href=\"/nkd/company/?scode=";
constexpr std::string_view kMarketsLink = "<a href=\"/markets/company/?scode=";
constexpr std::string_view kValueCell = "<td class=\"cmn-item";

// The first occurrence of `marker` (three bytes or more) in [from, end), or
// nullptr. Candidates for the first byte are looked for byte by byte near the
// start, where the row loop's markers mostly stand, and with memchr beyond;
// the second and the last byte are compared before the rest, as most
// candidates of the markers that begin with "<" fail there.
const char* findFrom(const char* from, const char* end, std::string_view marker) {
  const size_t length = marker.size();
  if (static_cast<size_t>(end - from) < length) return nullptr;
  const char first = marker[0];
  const char second = marker[1];
  const char last = marker[length - 1];
  const char* const limit = end - length + 1;  // one past the last possible start
  const char* const nearEnd = limit - from > 64 ? from + 64 : limit;
  const char* p = from;
  for (;;) {
    if (p < nearEnd) {
      while (p < nearEnd && *p != first) ++p;
      if (p == nearEnd) continue;
    } else {
      p = static_cast<const char*>(std::memchr(p, first, static_cast<size_t>(limit - p)));
      if (p == nullptr) return nullptr;
    }
    if (p[1] == second && p[length - 1] == last &&
        std::memcmp(p + 2, marker.data() + 2, length - 3) == 0) {
      return p;
    }
    if (++p >= limit) return nullptr;
  }
}

// The bytes at which extractText's rule does more than copy or skip.
enum ByteClass : unsigned char { kOrdinary, kSpecial };
constexpr struct ByteClassTable {
  unsigned char entries[256] = {};
  constexpr ByteClassTable() {
    entries[static_cast<unsigned char>('\0')] = kSpecial;
    entries[static_cast<unsigned char>('<')] = kSpecial;
    entries[static_cast<unsigned char>('>')] = kSpecial;
  }
  constexpr unsigned char operator[](unsigned char c) const { return entries[c]; }
} kByteClass;

bool isCBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Reads four decimal integers as sscanf with "%d%d%d%d" does (blanks before
// each, an optional sign). A number beyond 32 bits is clamped (where sscanf's
// behaviour is undefined). Returns false when fewer than four are read.
bool readFourNumbers(const char* text, int32_t numbers[4]) {
  const char* p = text;
  for (int i = 0; i < 4; ++i) {
    while (isCBlank(*p)) ++p;
    const char* digits = (*p == '+' || *p == '-') ? p + 1 : p;
    if (*digits < '0' || *digits > '9') return false;
    numbers[i] = integerFromText(p);
    for (p = digits; *p >= '0' && *p <= '9'; ++p) {
    }
  }
  return true;
}

bool isShiftJisLeadByte(unsigned char c) {
  return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}

// Copies a name into `name` (kNameSize bytes): a longer one keeps its first
// kNameSize - 1 bytes, cut before a double-byte character that would be split.
void copyName(const char* text, char* name) {
  size_t length = std::strlen(text);
  if (length > static_cast<size_t>(kNameSize - 1)) {
    size_t kept = 0;
    while (kept < length) {
      size_t width = isShiftJisLeadByte(static_cast<unsigned char>(text[kept])) ? 2 : 1;
      if (kept + width > static_cast<size_t>(kNameSize - 1)) break;
      kept += width;
    }
    length = kept;
  }
  std::memcpy(name, text, length);
  name[length] = '\0';
}

// Copies a code into `code` (kCodeSize bytes), keeping at most its first
// kCodeSize - 1 bytes.
void copyCode(const char* text, char* code) {
  size_t length = std::strlen(text);
  if (length > static_cast<size_t>(kCodeSize - 1)) length = kCodeSize - 1;
  std::memcpy(code, text, length);
  code[length] = '\0';
}

}  // namespace

const char* extractText(const char* position, char* out) {
  // The rule of the Part, byte by byte, with the runs of ordinary bytes
  // between two of "<", ">" and the NUL taken as one span. The depth and the
  // count are 64 bits wide, so that no text of any length can overflow them.
  // `count` counts every byte of the run, also those past the buffer, which
  // are scanned but not stored.
  constexpr size_t kRoom = kExtractSize - 1;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(position);
  int64_t depth = 0;
  size_t count = 0;
  for (;;) {
    const unsigned char* start = p;
    while (kByteClass[*p] == kOrdinary) ++p;
    if (depth == 0 && p != start) {
      size_t span = static_cast<size_t>(p - start);
      if (count < kRoom)
        std::memcpy(out + count, start, span < kRoom - count ? span : kRoom - count);
      count += span;
    }
    unsigned char c = *p;
    if (c == '\0') break;
    if (c == '<') {
      if (count > 0) break;
      ++depth;
    } else {  // '>'
      --depth;
    }
    ++p;
  }
  out[count < kRoom ? count : kRoom] = '\0';
  return reinterpret_cast<const char*>(p);
}

int parseWeekPage(const char* text, int32_t previousWeek, int32_t* month, int32_t* day,
                  int32_t* rowCount, std::vector<QuoteRow>& rows) {
  *rowCount = 0;
  rows.clear();
  const char* const end = text + std::strlen(text);

  if (findFrom(text, end, kNoDataMarker) != nullptr) return -1;

  const char* heading = nullptr;
  if (previousWeek != 0) {
    heading = findFrom(text, end, kPreviousWeekHeading);
  } else {
    heading = findFrom(text, end, kCurrentWeekHeading);
    if (heading == nullptr) heading = findFrom(text, end, kThisWeekHeading);
  }
  if (heading == nullptr) return -1;

  char buffer[kExtractSize];
  const char* position = extractText(heading, buffer);
  blankNonDigits(buffer);
  int32_t numbers[4];
  if (readFourNumbers(buffer, numbers)) {
    *month = numbers[2];
    *day = numbers[3];
  }

  // Once the first kind of link is absent from a position on, it is absent
  // from every later position: remembering that keeps the loop linear on
  // pages that carry only the second kind.
  bool nkdLinksLeft = true;
  int32_t count = 0;
  while (count < std::numeric_limits<int32_t>::max()) {
    const char* link = nullptr;
    if (nkdLinksLeft) {
      link = findFrom(position, end, kNkdLink);
      if (link == nullptr) nkdLinksLeft = false;
    }
    if (link == nullptr) link = findFrom(position, end, kMarketsLink);
    if (link == nullptr) break;

    // The entry at index `count` receives the row's fields one by one; the
    // table grows only when it has no room left.
    if (rows.size() == static_cast<size_t>(count)) {
      if (rows.capacity() < static_cast<size_t>(kRowsPerPage)) rows.reserve(kRowsPerPage);
      rows.emplace_back();
    }
    QuoteRow& row = rows[count];

    position = extractText(link, buffer);
    if (buffer[0] == '\0') break;
    copyName(buffer, row.name);
    position = extractText(position, buffer);
    if (buffer[0] == '\0') break;
    copyCode(buffer, row.code);

    bool complete = true;
    for (int cell = 1; cell <= 9 && complete; ++cell) {
      const char* cellAt = findFrom(position, end, kValueCell);
      if (cellAt == nullptr) {
        complete = false;
        break;
      }
      position = extractText(cellAt, buffer);
      if (buffer[0] == '\0') {
        complete = false;
        break;
      }
      switch (cell) {
        case 5:
        case 6:
          break;  // read, not stored
        case 9:
          keepDigitsAndPoint(buffer);
          stripSignsAndCommas(buffer);
          row.volume = integerFromText(buffer);
          break;
        default: {
          keepDigitsAndPoint(buffer);
          double value = decimalFromText(buffer);  // an empty text gives 0
          switch (cell) {
            case 1:
              row.open = value;
              break;
            case 2:
              row.high = value;
              break;
            case 3:
              row.low = value;
              break;
            case 4:
              row.close = value;
              break;
            case 7:
              row.per = value;
              break;
            case 8:
              row.dividend = value;
              break;
          }
        }
      }
    }
    if (!complete) break;
    ++count;
  }

  rows.resize(static_cast<size_t>(count));
  *rowCount = count;
  return count > 0 ? 0 : -1;
}
