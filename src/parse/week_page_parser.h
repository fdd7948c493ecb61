// Reads the week's date and the stock rows out of one weekly page.
//
// Module parse: the page parser and QuoteRow. It may include platform only.
#ifndef TARLOX_PARSE_WEEK_PAGE_PARSER_H_
#define TARLOX_PARSE_WEEK_PAGE_PARSER_H_

#include <cstdint>
#include <vector>

#include "parse/quote_row.h"

constexpr int kExtractSize = 512;  // bytes, NUL included

// What a page turned out to be. Only a page that carries the week heading
// (or the site's no-data marker) is the site's answer to a weekly request:
// anything else (a maintenance page, an error page, a changed site) must
// never pass for the end of a market.
enum class PageKind {
  kNoData,        // the site's no-data page: the no-data marker anywhere
  kQuotePage,     // the week heading looked for is there, and no no-data marker
  kNotQuotePage,  // neither
};

// Parses the NUL-terminated Shift_JIS page `text`. Returns 0
// when at least one complete row was read, -1 otherwise (the no-data marker
// anywhere in the text, no week heading for the period, or no complete row).
// `previousWeek` not 0 looks for the previous-week heading, 0 for the
// current-week headings. `rowCount` is set to 0 first and at the end to the
// number of complete rows; `rows` is cleared and then holds exactly those
// rows (rows.size() == *rowCount), however many the page has: the caller
// keeps the vector and reuses its storage, which grows only when a page has
// more rows than it has room for (50 are reserved on first use). `month` and
// `day` are written only when the week heading is found with all four of its
// numbers, and then both; otherwise they keep the caller's values.
// A row runs from its company link up to the next company link of either
// kind, the table's end ("</table>") or the text's end; its name, code and
// cells are looked for only there. A row that lacks its name, its code or
// one of its nine non-empty cells there is dropped, and the rows before and
// after it come out as they would without it. Name and code lose the blanks,
// tabs, CRs and LFs at their ends, and every run of those inside that holds
// a tab, CR or LF becomes one blank; a row whose name or code is then empty
// is dropped. Codes are kept as they stand, letters included ("130A").
// Texts longer than their field are cut: a name keeps its first 63 bytes, cut
// before a double-byte character that would be split; a code keeps its first
// 15 bytes; blanks that the cut leaves at the end are dropped. A volume above
// 2,147,483,647 gives 2,147,483,647. The work is linear in the text's length;
// nothing is allocated besides the vector's growth. `kind`, when given,
// receives what the page is (PageKind); rows come only from a quote page.
int parseWeekPage(const char* text, int32_t previousWeek, int32_t* month, int32_t* day,
                  int32_t* rowCount, std::vector<QuoteRow>& rows, PageKind* kind = nullptr);

// Copies the first run of text outside tags from `position` into `out`
// (kExtractSize bytes; a longer run keeps its first kExtractSize - 1 bytes,
// and the scan still goes on to the run's end) and returns the position where
// the scan stopped: the "<" that ended the run, or the text's NUL.
const char* extractText(const char* position, char* out);

// In-place filters that prepare extracted texts for number conversion.
// Every byte that is not an ASCII digit becomes a blank.
void blankNonDigits(char* text);
// Keeps only the ASCII digits and points, in their order.
void keepDigitsAndPoint(char* text);
// Drops the leading blanks and plus signs and every comma, and ends the text
// at the first blank left.
void stripSignsAndCommas(char* text);

#endif  // TARLOX_PARSE_WEEK_PAGE_PARSER_H_
