// The seven market selections the program knows, in the order their jobs run.
#ifndef TARLOX_CONFIG_MARKET_TABLE_H_
#define TARLOX_CONFIG_MARKET_TABLE_H_

#include <cstdint>

constexpr int kMarketCount = 7;

struct MarketEntry {
  char letter;              // command-line letter, lower case
  const char* iniKey;       // key in the settings file's "Market" section
  const char* iniDefault;   // "on" or "off"
  int32_t siteCode;         // market number in the site's requests; 99: scanner file
  int32_t fileSuffix;       // character after the date in the CSV name; blank: none
  const char* displayName;  // Shift_JIS, printed by the market job
  int32_t selected;         // 1 when the row runs this time
};

extern MarketEntry marketTable[kMarketCount];

// Row whose letter is `argument` in either case, or -1.
int marketIndexForLetter(const char* argument);
void clearMarketSelection();
void selectMarket(int marketIndex);

#endif  // TARLOX_CONFIG_MARKET_TABLE_H_
