/*
 * Reads the arguments twice: first to set the period and count market letters, then, if there were
 * some, to clear the table and select those markets. Other arguments are passed over.
 */
#include "app/command_line.h"

#include <cstring>

#include "config/market_table.h"
#include "config/settings.h"

void applyCommandLine(int argc, const char* const* argv) {
  int marketLetters = 0;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "p") == 0 || std::strcmp(argv[i], "P") == 0) {
      settings.previousWeek = 1;
    } else if (marketIndexForLetter(argv[i]) >= 0) {
      ++marketLetters;
    }
  }
  // Any market letter replaces the settings file's whole selection.
  if (marketLetters == 0) return;
  clearMarketSelection();
  for (int i = 1; i < argc; ++i) {
    int index = marketIndexForLetter(argv[i]);
    if (index >= 0) selectMarket(index);
  }
}
