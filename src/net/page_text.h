// The Shift_JIS text of a client's answers, with what the page before left.
//
// The pages of a market repeat their furniture (style sheets, scripts,
// menus: four fifths of a page) byte for byte, and converting it was most
// of what a page cost the program besides TLS. The body is therefore
// converted in pieces of a few kilobytes, each ending just after an ASCII
// byte: a character never reaches past an ASCII byte, so the pieces'
// texts, one after the other, are the text of the whole. A piece that is
// byte for byte the one at the same place of the page before has its text
// in the buffer already, and keeps it.
#ifndef TARLOX_NET_PAGE_TEXT_H_
#define TARLOX_NET_PAGE_TEXT_H_

#include <cstdint>
#include <vector>

// What the last conversion into a text buffer left there: its body, and
// where each of its pieces ends, in the body and in the body's text.
struct PageTextMemory {
  const char* text = nullptr;  // the buffer it is about; null: nothing to go by
  int32_t capacity = 0;
  int32_t bodyTextStart = 0;  // where the body's text starts in the buffer
  std::vector<char> body;
  std::vector<int32_t> pieceEnds;      // in the body
  std::vector<int32_t> pieceTextEnds;  // in the body's text
  std::vector<char> headerText;        // room for the header's text
};

// Forgets what a buffer held: for a buffer that is replaced or written by
// other hands.
void forgetPageText(PageTextMemory* memory);

// Converts the answer at `answer`, its header's `headerLength` bytes and
// its body's `bodyLength` bytes, into `text` (`capacity` bytes), NUL-
// terminated, to exactly the bytes converting it whole would give, and
// returns their length. Pieces that repeat the page `memory` tells of are
// not converted again; `memory` then tells of this page.
int32_t convertAnswerText(const char* answer, int32_t headerLength, int32_t bodyLength, char* text,
                          int32_t capacity, PageTextMemory* memory);

#endif  // TARLOX_NET_PAGE_TEXT_H_
