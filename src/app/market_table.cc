/*
 * Holds the markets in the order a run takes them, the lookup from letter to index, and the
 * selection marks that are set here and read elsewhere.
 */
#include "app/market_table.h"

MarketEntry marketTable[kMarketCount] = {
    {'a', "all", "off", 0, ' ', "\x91S\x8Es\x8F\xEA", 0},                      // 全市場
    {'t', "prime", "on", 11, 't', "\x83v\x83\x89\x83\x43\x83\x80", 0},         // プライム
    {'s', "standard", "on", 12, 's', "\x83X\x83^\x83\x93\x83_\x81[\x83h", 0},  // スタンダード
    {'g', "grouth", "off", 13, 'g', "\x83O\x83\x8D\x81[\x83X", 0},             // グロース
    {'n', "mpremia", "off", 31, 'n', "\x96\xBC\x8F\xD8\x83v\x83\x8C\x83~\x83\x41",
     0},  // 名証プレミア
    {'m', "mmain", "off", 32, 'm', "\x96\xBC\x8F\xD8\x83\x81\x83\x43\x83\x93", 0},  // 名証メイン
    {'w', "wdat", "off", 99, 'w', "\x83X\x83L\x83\x83\x83i\x8C\xDD\x8A\xB7\x83\x66\x81[\x83^",
     0},  // スキャナ互換データ
};

int marketIndexForLetter(const char* argument) {
  // Exactly one character can match: "tg" gives -1, while "T" is lowered to 't' and gives 1.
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

// The index must be one that marketIndexForLetter gave and that is not -1, as it goes straight
// into the array.
void selectMarket(int marketIndex) { marketTable[marketIndex].selected = 1; }
