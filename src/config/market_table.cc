/*
 * Keeps one global table whose rows join each market's fixed data with this run's selection mark.
 * A command-line letter is first looked up as a row index, which then serves to mark the row.
 */
#include "config/market_table.h"

#include "config/console_texts.h"

MarketEntry marketTable[kMarketCount] = {
    {'a', "all", "off", 0, ' ', text::kAllMarkets, 0},
    {'t', "prime", "on", 11, 't', text::kPrime, 0},
    {'s', "standard", "on", 12, 's', text::kStandard, 0},
    {'g', "grouth", "off", 13, 'g', text::kGrowth, 0},
    {'n', "mpremia", "off", 31, 'n', text::kNagoyaPremier, 0},
    {'m', "mmain", "off", 32, 'm', text::kNagoyaMain, 0},
    {'w', "wdat", "off", 99, 'w', text::kScannerData, 0},
};

int marketIndexForLetter(const char* argument) {
  // Exactly one character can match: "ts" gives -1, not the row of 't'.
  if (argument[0] == '\0' || argument[1] != '\0') return -1;
  char letter = argument[0];
  if (letter >= 'A' && letter <= 'Z') letter = static_cast<char>(letter - 'A' + 'a');
  for (int i = 0; i < kMarketCount; ++i) {
    if (marketTable[i].letter == letter) return i;
  }
  return -1;
}

void clearMarketSelection() {
  for (MarketEntry& entry : marketTable) entry.selected = 0;
}

// The index must be a valid row, so turn away a -1 from marketIndexForLetter first.
void selectMarket(int marketIndex) { marketTable[marketIndex].selected = 1; }
