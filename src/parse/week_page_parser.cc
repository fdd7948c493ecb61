// The weekly quote page parser: the week's date and one QuoteRow per stock
// row, read by byte-wise marker search and extractText.
#include "parse/week_page_parser.h"

#include <cstddef>
#include <cstring>
#include <limits>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
constexpr std::string_view kTableEnd = "</table>";
constexpr size_t kLinkKindByte = 10;  // the first byte after '<a href="/'
static_assert(kNkdLink.substr(0, kLinkKindByte) == kMarketsLink.substr(0, kLinkKindByte) &&
              kNkdLink[kLinkKindByte] != kMarketsLink[kLinkKindByte]);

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

// Whether `marker` (three bytes or more) stands at `p`, with `available`
// bytes from `p` to the text's end. The last byte is compared before the
// rest, as most candidates that share a marker's start fail there.
bool markerAt(const char* p, size_t available, std::string_view marker) {
  const size_t length = marker.size();
  return available >= length && p[length - 1] == marker[length - 1] &&
         std::memcmp(p + 1, marker.data() + 1, length - 2) == 0;
}

// Whether a row ends at `p` (a "<"): the next row's company link of either
// kind, or the table's end, begins there.
bool rowEndsAt(const char* p, size_t available) {
  if (available > kLinkKindByte && p[1] == 'a') {
    char kind = p[kLinkKindByte];
    return (kind == kNkdLink[kLinkKindByte] && markerAt(p, available, kNkdLink)) ||
           (kind == kMarketsLink[kLinkKindByte] && markerAt(p, available, kMarketsLink));
  }
  return available >= kTableEnd.size() && p[1] == '/' && p[3] == 'a' &&
         markerAt(p, available, kTableEnd);
}

// The first value cell in [from, end), or nullptr when the row ends first
// (`*rowEnd` is then where it ends: at a boundary, or at `end`).
const char* findCell(const char* from, const char* end, const char** rowEnd) {
  const char* const nearEnd = end - from > 64 ? from + 64 : end;
  for (const char* p = from;; ++p) {
    while (p < nearEnd && *p != '<') ++p;
    if (p >= nearEnd) {
      p = p < end ? static_cast<const char*>(std::memchr(p, '<', static_cast<size_t>(end - p)))
                  : nullptr;
      if (p == nullptr) {
        *rowEnd = end;
        return nullptr;
      }
    }
    size_t available = static_cast<size_t>(end - p);
    if (available > 1 && p[1] == kValueCell[1]) {
      if (markerAt(p, available, kValueCell)) return p;
    } else if (rowEndsAt(p, available)) {
      *rowEnd = p;
      return nullptr;
    }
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

// The first of "<", ">" and the NUL at or after `p`. With `end` (the
// text's NUL) known, whole groups of sixteen bytes before it are looked
// through at once where the processor has SSE2 (every x86-64 one); the
// spans between tags are mostly a few dozen bytes.
const unsigned char* skipOrdinary(const unsigned char* p, const unsigned char* end) {
#if defined(__SSE2__)
  if (end != nullptr) {
    const __m128i open = _mm_set1_epi8('<');
    const __m128i close = _mm_set1_epi8('>');
    const __m128i nul = _mm_setzero_si128();
    while (end - p >= 16) {
      __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      __m128i stops = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, open),
                                                _mm_cmpeq_epi8(bytes, close)),
                                   _mm_cmpeq_epi8(bytes, nul));
      unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(stops));
      if (mask != 0) return p + __builtin_ctz(mask);
      p += 16;
    }
  }
#endif
  while (kByteClass[*p] == kOrdinary) ++p;
  return p;
}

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

bool isLineOrTab(char c) { return c == '\r' || c == '\n' || c == '\t'; }
bool isFieldBlank(char c) { return c == ' ' || isLineOrTab(c); }

// Tidies an extracted name or code in place for a one-line record: drops
// blanks, tabs, CRs and LFs at both ends, and turns every run of them inside
// that holds a tab, CR or LF into one blank, as a browser shows a line break
// within a name. Runs of plain blanks inside stay as they are. Shift_JIS
// second bytes are 0x40 or above, so no byte of a double-byte character is
// touched.
void tidyField(char* text) {
  const char* read = text;
  while (isFieldBlank(*read)) ++read;
  char* write = text;
  while (*read != '\0') {
    if (!isFieldBlank(*read)) {
      *write++ = *read++;
      continue;
    }
    const char* run = read;
    bool hasLineOrTab = false;
    while (isFieldBlank(*read)) hasLineOrTab |= isLineOrTab(*read++);
    if (*read == '\0') break;  // trailing run
    if (hasLineOrTab) {
      *write++ = ' ';
    } else {
      while (run < read) *write++ = *run++;
    }
  }
  *write = '\0';
}

// Drops the blanks that a cut to the field's size left at the end.
void dropTrailingBlanks(char* field, size_t length) {
  while (length > 0 && field[length - 1] == ' ') --length;
  field[length] = '\0';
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
  dropTrailingBlanks(name, length);
}

// Copies a code into `code` (kCodeSize bytes), keeping at most its first
// kCodeSize - 1 bytes.
void copyCode(const char* text, char* code) {
  size_t length = std::strlen(text);
  if (length > static_cast<size_t>(kCodeSize - 1)) length = kCodeSize - 1;
  std::memcpy(code, text, length);
  dropTrailingBlanks(code, length);
}

// extractText's scan. With `textEnd` given (the text's NUL), it also watches
// for the end of the row: a row boundary met before any text was copied ends
// the scan there with an empty result, and its position goes to `*rowEnd`.
// A "<" at `position` itself is not taken as a boundary when `ownLink` is
// set, as the name's scan starts at the row's own link. The check costs one
// test per tag skipped before the text, none per copied byte.
//
// The runs of ordinary bytes between two of "<", ">" and the NUL are taken
// as one span. The depth and the count are 64 bits wide, so that no text of
// any length can overflow them. `count` counts every byte of the run, also
// those past the buffer, which are scanned but not stored.
const char* extractUpTo(const char* position, const char* textEnd, bool ownLink, char* out,
                        const char** rowEnd) {
  constexpr size_t kRoom = kExtractSize - 1;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(position);
  const unsigned char* const end = reinterpret_cast<const unsigned char*>(textEnd);
  int64_t depth = 0;
  size_t count = 0;
  for (;;) {
    const unsigned char* start = p;
    p = skipOrdinary(p, end);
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
      const char* at = reinterpret_cast<const char*>(p);
      if (textEnd != nullptr && !(ownLink && at == position) &&
          rowEndsAt(at, static_cast<size_t>(textEnd - at))) {
        *rowEnd = at;
        break;
      }
      ++depth;
    } else {  // '>'
      --depth;
    }
    ++p;
  }
  out[count < kRoom ? count : kRoom] = '\0';
  return reinterpret_cast<const char*>(p);
}

// Stores one value cell's extracted text into its field of `row`.
void storeCell(int cell, char* text, QuoteRow& row) {
  if (cell == 5 || cell == 6) return;  // read, not stored
  if (cell == 9) {
    keepDigitsAndPoint(text);
    stripSignsAndCommas(text);
    row.volume = integerFromText(text);
    return;
  }
  keepDigitsAndPoint(text);
  double value = decimalFromText(text);  // an empty text gives 0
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

// Reads the row whose company link is at `link` into `row`. Every scan of
// the row watches for the next row's link (of either kind) and the table's
// end, so that a faulty row can neither borrow from the next one nor hide
// it. True when the name, the code and all nine cells were there; `*stop`
// is then where the last cell's text ended. False for a faulty row; `*stop`
// is then a position from which the next row's link is found as if the
// faulty row were not there (its end, or where its empty name or code
// ended).
bool readRow(const char* link, const char* end, char* buffer, QuoteRow& row, const char** stop) {
  const char* rowEnd = nullptr;
  const char* position = extractUpTo(link, end, true, buffer, &rowEnd);
  tidyField(buffer);
  if (buffer[0] == '\0') {
    *stop = rowEnd != nullptr ? rowEnd : position;
    return false;
  }
  copyName(buffer, row.name);
  position = extractUpTo(position, end, false, buffer, &rowEnd);
  tidyField(buffer);
  if (buffer[0] == '\0') {
    *stop = rowEnd != nullptr ? rowEnd : position;
    return false;
  }
  copyCode(buffer, row.code);

  for (int cell = 1; cell <= 9; ++cell) {
    const char* cellAt = findCell(position, end, &rowEnd);
    if (cellAt == nullptr) {
      *stop = rowEnd;
      return false;
    }
    position = extractUpTo(cellAt, end, false, buffer, &rowEnd);
    if (buffer[0] == '\0') {
      *stop = rowEnd != nullptr ? rowEnd : position;
      return false;
    }
    storeCell(cell, buffer, row);
  }
  *stop = position;
  return true;
}

}  // namespace

const char* extractText(const char* position, char* out) {
  return extractUpTo(position, nullptr, false, out, nullptr);
}

int parseWeekPage(const char* text, int32_t previousWeek, int32_t* month, int32_t* day,
                  int32_t* rowCount, std::vector<QuoteRow>& rows, PageKind* kind) {
  PageKind ignored;
  if (kind == nullptr) kind = &ignored;
  *kind = PageKind::kNotQuotePage;
  *rowCount = 0;
  rows.clear();
  const char* const end = text + std::strlen(text);

  if (findFrom(text, end, kNoDataMarker) != nullptr) {
    *kind = PageKind::kNoData;
    return -1;
  }

  const char* heading = nullptr;
  if (previousWeek != 0) {
    heading = findFrom(text, end, kPreviousWeekHeading);
  } else {
    heading = findFrom(text, end, kCurrentWeekHeading);
    if (heading == nullptr) heading = findFrom(text, end, kThisWeekHeading);
  }
  if (heading == nullptr) return -1;
  *kind = PageKind::kQuotePage;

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
    // table grows only when it has no room left. A faulty row leaves its
    // fields there for the next row to overwrite.
    if (rows.size() == static_cast<size_t>(count)) {
      if (rows.capacity() < static_cast<size_t>(kRowsPerPage)) rows.reserve(kRowsPerPage);
      rows.emplace_back();
    }
    if (readRow(link, end, buffer, rows[static_cast<size_t>(count)], &position)) ++count;
  }

  rows.resize(static_cast<size_t>(count));
  *rowCount = count;
  return count > 0 ? 0 : -1;
}
