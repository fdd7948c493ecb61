// The weekly quote page parser: the week's date and one QuoteRow per stock
// row, read by byte-wise marker search and extractText.
#include "parse/week_page_parser.h"

#include <cstddef>
#include <cstdint>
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

// Eight bytes from `p`, compared as one number.
uint64_t eightBytes(const char* p) {
  uint64_t bytes;
  std::memcpy(&bytes, p, sizeof bytes);
  return bytes;
}

// Whether the marker.size() bytes at `p` (eight or more, all of them before
// the text's NUL) are `marker`, compared eight at a time: a call to memcmp
// costs more than the whole comparison of a marker this short.
bool sameBytes(const char* p, std::string_view marker) {
  const size_t length = marker.size();
  size_t at = 0;
  for (; at + 8 < length; at += 8) {
    if (eightBytes(p + at) != eightBytes(marker.data() + at)) return false;
  }
  return eightBytes(p + length - 8) == eightBytes(marker.data() + length - 8);
}

// The first `byte` in [p, end), or nullptr. The row loop's searches mostly
// end within a few dozen bytes, where a call to memchr costs more than the
// search: the first 64 bytes are looked through here, sixteen at a time
// where the processor has SSE2, and memchr takes the rest.
inline __attribute__((always_inline)) const char* findByte(const char* p, const char* end,
                                                           char byte) {
  const char* const nearEnd = end - p > 64 ? p + 64 : end;
#if defined(__SSE2__)
  const __m128i key = _mm_set1_epi8(byte);
  for (; nearEnd - p >= 16; p += 16) {
    __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, key)));
    if (mask != 0) return p + __builtin_ctz(mask);
  }
#endif
  for (; p < nearEnd; ++p) {
    if (*p == byte) return p;
  }
  if (p == end) return nullptr;
  return static_cast<const char*>(std::memchr(p, byte, static_cast<size_t>(end - p)));
}

// The first occurrence of `marker` (eight bytes or more) in [from, end), or
// nullptr. Candidates are the places of the marker's byte at `anchor`, one
// chosen as rare in pages, so that a search through a whole page stops at
// few of them, and one through a row at the marker itself. They are tried
// in order, so the first occurrence is the one found.
const char* findFrom(const char* from, const char* end, std::string_view marker, size_t anchor) {
  const size_t length = marker.size();
  if (static_cast<size_t>(end - from) < length) return nullptr;
  // The anchor byte of a start in [from, end - length] stands in
  // [from + anchor, keyLimit), which ends at `end` at the latest.
  const char* const keyLimit = end - length + 1 + anchor;
  const char key = marker[anchor];
  for (const char* k = from + anchor; (k = findByte(k, keyLimit, key)) != nullptr; ++k) {
    if (sameBytes(k - anchor, marker)) return k - anchor;
  }
  return nullptr;
}

// The index of `byte` in `marker`, for a search's anchor.
constexpr size_t anchorOf(std::string_view marker, char byte) {
  size_t at = marker.find(byte);
  return at == std::string_view::npos ? 0 : at;
}

// Anchors: bytes that page furniture and Japanese text seldom hold. For the
// no-data marker, the second byte of "せ"; for the headings, those of "ら",
// "今" and "き"; for the links, the "?" before the query, rare in a table.
constexpr size_t kNoDataAnchor = anchorOf(kNoDataMarker, '\xb9');
constexpr size_t kPreviousWeekAnchor = anchorOf(kPreviousWeekHeading, '\xab');
constexpr size_t kCurrentWeekAnchor = anchorOf(kCurrentWeekHeading, '\xe7');
constexpr size_t kThisWeekAnchor = anchorOf(kThisWeekHeading, '\xa1');
constexpr size_t kNkdLinkAnchor = anchorOf(kNkdLink, '?');
constexpr size_t kMarketsLinkAnchor = anchorOf(kMarketsLink, '?');
static_assert(kNoDataAnchor != 0 && kPreviousWeekAnchor != 0 && kCurrentWeekAnchor != 0 &&
              kThisWeekAnchor != 0 && kNkdLinkAnchor != 0 && kMarketsLinkAnchor != 0);

// Whether `marker` (eight bytes or more) stands at `p`, with `available`
// bytes from `p` to the text's end.
bool markerAt(const char* p, size_t available, std::string_view marker) {
  return available >= marker.size() && sameBytes(p, marker);
}

// Whether a row ends at `p` (a "<"): the next row's company link of either
// kind, or the table's end, begins there.
inline __attribute__((always_inline)) bool rowEndsAt(const char* p, size_t available) {
  if (available > kLinkKindByte && p[1] == 'a') {
    char kind = p[kLinkKindByte];
    return (kind == kNkdLink[kLinkKindByte] && markerAt(p, available, kNkdLink)) ||
           (kind == kMarketsLink[kLinkKindByte] && markerAt(p, available, kMarketsLink));
  }
  return available >= kTableEnd.size() && p[1] == '/' && p[3] == 'a' &&
         markerAt(p, available, kTableEnd);
}

// What a "<" at `p` is to the search for a value cell.
enum class OpenKind { kOther, kValueCell, kRowEnd };
inline __attribute__((always_inline)) OpenKind openKindAt(const char* p, const char* end) {
  size_t available = static_cast<size_t>(end - p);
  if (available > 1 && p[1] == kValueCell[1]) {
    return markerAt(p, available, kValueCell) ? OpenKind::kValueCell : OpenKind::kOther;
  }
  return rowEndsAt(p, available) ? OpenKind::kRowEnd : OpenKind::kOther;
}

// The first value cell in [from, end), or nullptr when the row ends first
// (`*rowEnd` is then where it ends: at a boundary, or at `end`).
const char* findCell(const char* from, const char* end, const char** rowEnd) {
  const char* p = from;
#if defined(__SSE2__)
  // Between two cells stand an end tag or two and a line break: the "<"s of
  // 32 bytes are found at once and looked at in order.
  const __m128i open = _mm_set1_epi8('<');
  for (; end - p >= 32; p += 32) {
    __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
    unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(low, open))) |
                    static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(high, open))) << 16;
    for (; mask != 0; mask &= mask - 1) {
      const char* at = p + __builtin_ctz(mask);
      OpenKind kind = openKindAt(at, end);
      if (kind == OpenKind::kValueCell) return at;
      if (kind == OpenKind::kRowEnd) {
        *rowEnd = at;
        return nullptr;
      }
    }
  }
#endif
  for (;; ++p) {
    p = findByte(p, end, '<');
    if (p == nullptr) {
      *rowEnd = end;
      return nullptr;
    }
    OpenKind kind = openKindAt(p, end);
    if (kind == OpenKind::kValueCell) return p;
    if (kind == OpenKind::kRowEnd) {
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
inline __attribute__((always_inline)) const unsigned char* skipOrdinary(const unsigned char* p,
                                                                        const unsigned char* end) {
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
#else
  (void)end;  // only the sixteen-byte scan needs it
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

// Stores a value cell's number into its field of `row`.
void storeValue(int cell, double value, QuoteRow& row) {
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
  storeValue(cell, decimalFromText(text), row);  // an empty text gives 0
}

// The first text outside tags from `inTag`, a place inside a tag before
// which nothing was copied, found in one forward pass where the text has the usual
// make-up: this tag, and any tags after it before the text, closed by ">"
// with no "<" inside; then a text that ends at a "<". The run
// [*text, *textStop) is then the one that extractUpTo's scan copies from
// there and *textStop where it stops, to the byte. False for any other
// make-up (a "<" or the NUL inside a tag, a ">" or the NUL ending the text,
// a row boundary before any text, many tags), which is left to extractUpTo.
inline __attribute__((always_inline)) bool findTextInTags(const char* inTag, const char* textEnd,
                                                          const char** text,
                                                          const char** textStop) {
  const unsigned char* const end = reinterpret_cast<const unsigned char*>(textEnd);
  const unsigned char* p = reinterpret_cast<const unsigned char*>(inTag);
  for (int tag = 0; tag < 4; ++tag) {
    p = skipOrdinary(p, end);  // inside a tag
    if (*p != '>') return false;
    const unsigned char* const run = p + 1;
    p = skipOrdinary(run, end);  // outside tags
    if (*p != '<') return false;
    if (p != run) {
      *text = reinterpret_cast<const char*>(run);
      *textStop = reinterpret_cast<const char*>(p);
      return true;
    }
    // Nothing copied yet: a "<" here opens a tag unless the row ends there.
    if (rowEndsAt(reinterpret_cast<const char*>(p), static_cast<size_t>(end - p))) return false;
    ++p;
  }
  return false;
}

// The value cell's "<" is no row boundary (a "t" follows it), and the rest of
// its marker holds none of "<", ">" and the NUL: the scan from the cell goes
// on inside its tag after the marker. A company link's "<" is not looked at
// as a boundary when its row's name is read, and its first bytes are as
// plain.
constexpr size_t kValueCellInside = kValueCell.size();
static_assert(kValueCell[1] == 't' && kValueCell.find_first_of("<>", 1) == std::string_view::npos);
constexpr size_t kLinkInside = kLinkKindByte;
static_assert(kNkdLink.substr(0, kLinkInside).find_first_of("<>", 1) == std::string_view::npos);

// Copies the run [text, textStop) into `buffer` (kExtractSize bytes) as
// extractUpTo copies a run: a longer one keeps its first kExtractSize - 1
// bytes.
void copyRun(const char* text, const char* textStop, char* buffer) {
  size_t length = static_cast<size_t>(textStop - text);
  if (length > static_cast<size_t>(kExtractSize - 1)) length = kExtractSize - 1;
  std::memcpy(buffer, text, length);
  buffer[length] = '\0';
}

// Stores the value cell's text [text, textStop) into its field of `row`:
// read straight from the page when it has the usual form of its field,
// otherwise copied into `buffer` as extractUpTo copies it and filtered.
void storeCellText(int cell, const char* text, const char* textStop, char* buffer, QuoteRow& row) {
  if (cell == 5 || cell == 6) return;  // read, not stored
  if (cell == 9) {
    if (integerFromCellText(text, textStop, &row.volume)) return;
  } else {
    double value;
    if (decimalFromCellText(text, textStop, &value)) {
      storeValue(cell, value, row);
      return;
    }
  }
  copyRun(text, textStop, buffer);
  storeCell(cell, buffer, row);
}

// Reads a name or a code, tidied, into `buffer`: the first run of text
// from `from` (a company link when `ownLink` is set), in one pass from
// `inTag`, a place inside the tag that `from` opens, where the make-up is
// the usual one, and by extractUpTo otherwise (or when `inTag` is null).
// Returns where the scan stopped.
const char* readField(const char* from, const char* inTag, bool ownLink, const char* end,
                      char* buffer, const char** rowEnd) {
  const char* text;
  const char* textStop;
  const char* stopped;
  if (inTag != nullptr && findTextInTags(inTag, end, &text, &textStop)) {
    copyRun(text, textStop, buffer);
    stopped = textStop;
  } else {
    stopped = extractUpTo(from, end, ownLink, buffer, rowEnd);
  }
  tidyField(buffer);
  return stopped;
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
  const char* position = readField(link, link + kLinkInside, true, end, buffer, &rowEnd);
  if (buffer[0] == '\0') {
    *stop = rowEnd != nullptr ? rowEnd : position;
    return false;
  }
  copyName(buffer, row.name);
  // The code's scan starts at the "<" that ended the name, which opens a tag
  // unless the row ends there.
  const char* inTag = *position == '<' && !rowEndsAt(position, static_cast<size_t>(end - position))
                          ? position + 1
                          : nullptr;
  position = readField(position, inTag, false, end, buffer, &rowEnd);
  if (buffer[0] == '\0') {
    *stop = rowEnd != nullptr ? rowEnd : position;
    return false;
  }
  copyCode(buffer, row.code);
  const char* text;
  const char* textStop;

  for (int cell = 1; cell <= 9; ++cell) {
    const char* cellAt = findCell(position, end, &rowEnd);
    if (cellAt == nullptr) {
      *stop = rowEnd;
      return false;
    }
    if (findTextInTags(cellAt + kValueCellInside, end, &text, &textStop)) {
      storeCellText(cell, text, textStop, buffer, row);
      position = textStop;
      continue;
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

  if (findFrom(text, end, kNoDataMarker, kNoDataAnchor) != nullptr) {
    *kind = PageKind::kNoData;
    return -1;
  }

  const char* heading = nullptr;
  if (previousWeek != 0) {
    heading = findFrom(text, end, kPreviousWeekHeading, kPreviousWeekAnchor);
  } else {
    heading = findFrom(text, end, kCurrentWeekHeading, kCurrentWeekAnchor);
    if (heading == nullptr) heading = findFrom(text, end, kThisWeekHeading, kThisWeekAnchor);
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
      link = findFrom(position, end, kNkdLink, kNkdLinkAnchor);
      if (link == nullptr) nkdLinksLeft = false;
    }
    if (link == nullptr) link = findFrom(position, end, kMarketsLink, kMarketsLinkAnchor);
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
