#include "app/command_line.h"

#include <cstring>

#include "config/console_texts.h"
#include "config/market_table.h"
#include "config/message_text.h"
#include "config/settings.h"
#include "platform/platform.h"
#include "text/ascii_text.h"

namespace {

bool isPeriodLetter(const char* argument) {
  return std::strcmp(argument, "p") == 0 || std::strcmp(argument, "P") == 0;
}

// Several letters in one argument ("gs", "pt"), each a letter the command
// line knows: a caller who meant them apart.
bool isRunTogetherLetters(const char* argument) {
  if (std::strlen(argument) < 2) return false;
  for (const char* c = argument; *c != '\0'; ++c) {
    const char letter[2] = {*c, '\0'};
    if (!isPeriodLetter(letter) && marketIndexForLetter(letter) < 0) return false;
  }
  return true;
}

// An argument as the console shows it: Shift_JIS, a control character as
// '?', so that no argument can move the cursor or start a line.
std::string shownArgument(const char* argument) {
  std::string shown = platform::shiftJisFromHostText(argument);
  for (char& c : shown) {
    unsigned char byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) c = '?';
  }
  return shown;
}

}  // namespace

void applyCommandLine(int argc, const char* const* argv) {
  int marketLetters = 0;
  for (int i = 1; i < argc; ++i) {
    if (isPeriodLetter(argv[i])) {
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

bool isKnownArgument(const char* argument) {
  if (isPeriodLetter(argument) || marketIndexForLetter(argument) >= 0) return true;
  for (const char* word : {"/check", "--check", "--version", "/version"}) {
    if (textcode::equalsIgnoringCase(argument, word)) return true;
  }
  for (const char* word : {"?", "/?", "-h", "--help", "-V"}) {
    if (std::strcmp(argument, word) == 0) return true;
  }
  return false;
}

bool isVersionRequest(int argc, const char* const* argv) {
  for (int i = 1; i < argc; ++i) {
    if (textcode::equalsIgnoringCase(argv[i], "--version") ||
        textcode::equalsIgnoringCase(argv[i], "/version") || std::strcmp(argv[i], "-V") == 0) {
      return true;
    }
  }
  return false;
}

std::string refusalOfArguments(int argc, const char* const* argv) {
  std::string refusal;
  for (int i = 1; i < argc; ++i) {
    if (isKnownArgument(argv[i])) continue;
    if (isRunTogetherLetters(argv[i])) {
      std::string apart;
      for (const char* c = argv[i]; *c != '\0'; ++c) {
        if (!apart.empty()) apart += ' ';
        apart += *c;
      }
      refusal += fillText(text::kRunTogetherLettersFormat, {argv[i], apart});
    } else {
      refusal += fillText(text::kUnknownArgumentFormat, {shownArgument(argv[i])});
    }
  }
  if (refusal.empty()) return refusal;
  // The help's first line, without the empty line that follows it there.
  refusal += withoutLineEnd(text::kHelpLines[0]);
  refusal += text::kSeeHelp;
  return refusal;
}
