// Console output on POSIX: the program's texts are Shift_JIS; the terminal
// gets them in the character set of the locale it runs under. The C locale
// (cron, a container, a fresh server, a service without LANG) means UTF-8,
// as Python and systemd take it: a plain ASCII terminal is rare, a UTF-8 one
// everywhere. Only a Shift_JIS locale gets the bytes unchanged.
#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/platform.h"
#include "text/file_encoding.h"

namespace platform {
namespace {

// The locale LC_CTYPE takes from the environment: LC_ALL wins, then
// LC_CTYPE, then LANG; empty values do not count. Empty when none is set.
std::string consoleLocaleName() {
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && value[0] != '\0') return value;
  }
  return "";
}

// The locale's character set, as the system names it; empty for the C
// locale. A locale that is not generated on this machine is taken at its
// word: the part of its name after the point ("ja_JP.SJIS": SJIS), so that
// a terminal set up for Shift_JIS or EUC-JP gets it whether or not the
// machine could load the locale itself.
std::string codesetOf(const std::string& locale) {
  if (locale.empty() || locale == "C" || locale == "POSIX") return "";
  locale_t loaded = newlocale(LC_CTYPE_MASK, locale.c_str(), static_cast<locale_t>(nullptr));
  if (loaded != static_cast<locale_t>(nullptr)) {
    std::string codeset = nl_langinfo_l(CODESET, loaded);
    freelocale(loaded);
    return codeset;
  }
  size_t point = locale.find('.');
  if (point == std::string::npos) return "";
  return locale.substr(point + 1, locale.find('@', point) - point - 1);
}

// A character set's name without case, '-' and '_' ("Shift_JIS": SHIFTJIS).
std::string plainName(const std::string& codeset) {
  std::string plain;
  for (char c : codeset) {
    if (c != '-' && c != '_') plain.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
  }
  return plain;
}

enum class ConsoleSet { kShiftJis, kConverted };

// What the console of the current locale takes, decided once for each
// locale name: the environment is read at every write (a test, or a program
// embedding ours, may change it), the converter opened only when the name
// changes.
struct ConsoleChoice {
  bool decided = false;
  std::string locale;
  ConsoleSet set = ConsoleSet::kConverted;
  bool utf8 = false;  // the converter's set is UTF-8
  iconv_t converter = reinterpret_cast<iconv_t>(-1);
};

ConsoleChoice& choiceFor(const std::string& locale) {
  static ConsoleChoice choice;
  if (choice.decided && choice.locale == locale) return choice;
  if (choice.converter != reinterpret_cast<iconv_t>(-1)) iconv_close(choice.converter);
  choice = ConsoleChoice{};
  choice.decided = true;
  choice.locale = locale;
  const std::string codeset = codesetOf(locale);
  const std::string plain = plainName(codeset);
  if (plain == "SHIFTJIS" || plain == "SJIS" || plain == "CP932" || plain == "WINDOWS31J" ||
      plain == "MSKANJI") {
    choice.set = ConsoleSet::kShiftJis;
    return choice;
  }
  // The C locale's ASCII means UTF-8; so does a set the converter does not
  // know, the likeliest terminal there is.
  const bool ascii = plain.empty() || plain == "ANSIX3.41968" || plain == "ASCII" ||
                     plain == "USASCII";
  if (!ascii && plain != "UTF8") {
    choice.converter = iconv_open(codeset.c_str(), "CP932");
  }
  if (choice.converter == reinterpret_cast<iconv_t>(-1)) {
    choice.converter = iconv_open("UTF-8", "CP932");
    choice.utf8 = choice.converter != reinterpret_cast<iconv_t>(-1);
  }
  return choice;
}

// Shift_JIS's lead bytes: a character that starts with one is two bytes.
bool isLeadByte(unsigned char byte) {
  return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

bool isTrailByte(unsigned char byte) { return byte >= 0x40 && byte <= 0xFC && byte != 0x7F; }

bool isAscii(const char* text, size_t length) {
  for (size_t i = 0; i < length; ++i) {
    if (static_cast<unsigned char>(text[i]) >= 0x80) return false;
  }
  return true;
}

// `text` in the converter's set. A character the set lacks, or bytes that
// are no Shift_JIS, show as one question mark each, and the rest goes on.
std::string convertWith(iconv_t converter, const char* text, size_t length) {
  if (converter == reinterpret_cast<iconv_t>(-1)) return std::string(text, length);
  iconv(converter, nullptr, nullptr, nullptr, nullptr);
  std::string out;
  char* in = const_cast<char*>(text);  // iconv's interface is not const
  size_t inLeft = length;
  char chunk[1024];
  while (true) {
    char* outPtr = chunk;
    size_t outLeft = sizeof chunk;
    // Once the text is in, a set with shift states gets back to its start.
    const bool flushing = inLeft == 0;
    size_t result = flushing ? iconv(converter, nullptr, nullptr, &outPtr, &outLeft)
                             : iconv(converter, &in, &inLeft, &outPtr, &outLeft);
    int error = errno;
    out.append(chunk, static_cast<size_t>(outPtr - chunk));
    if (result != static_cast<size_t>(-1)) {
      if (flushing) break;
      continue;
    }
    if (error == E2BIG) continue;
    if (flushing) break;
    out.push_back('?');
    // A whole character the set lacks is one mark; a lead byte without its
    // second byte leaves what follows it alone.
    size_t skip = inLeft >= 2 && isLeadByte(static_cast<unsigned char>(in[0])) &&
                          isTrailByte(static_cast<unsigned char>(in[1]))
                      ? 2
                      : 1;
    if (error == EINVAL) skip = inLeft;  // a character cut off at the end
    in += skip;
    inLeft -= skip;
  }
  return out;
}

}  // namespace

void consoleWrite(FILE* stream, const char* shiftJisText) {
  size_t length = std::strlen(shiftJisText);
  const ConsoleChoice& choice = choiceFor(consoleLocaleName());
  // Every set a terminal uses holds ASCII as ASCII: most texts (dots, "end",
  // numbers) need no conversion.
  if (choice.set == ConsoleSet::kShiftJis || isAscii(shiftJisText, length)) {
    std::fwrite(shiftJisText, 1, length, stream);
  } else {
    std::string converted = convertWith(choice.converter, shiftJisText, length);
    std::fwrite(converted.data(), 1, converted.size(), stream);
  }
  std::fflush(stream);
}

std::string runLogText(const std::string& shiftJisBlock) {
  // A run writes one block at most: the converter is not kept.
  iconv_t converter = iconv_open("UTF-8", "CP932");
  std::string text = isAscii(shiftJisBlock.data(), shiftJisBlock.size())
                         ? shiftJisBlock
                         : convertWith(converter, shiftJisBlock.data(), shiftJisBlock.size());
  if (converter != reinterpret_cast<iconv_t>(-1)) iconv_close(converter);
  return text;
}

// Names are bytes here. A console that takes UTF-8 gets a name that is
// UTF-8 as it is, so that a character Shift_JIS lacks (é, 𠮷) still reads
// right; any other set gets the name as the Shift_JIS text shows it.
void consoleWrite(FILE* stream, const ConsoleText& text) {
  const ConsoleChoice& choice = choiceFor(consoleLocaleName());
  if (!choice.utf8 || text.values.empty()) {
    consoleWrite(stream, text.shiftJis.c_str());
    return;
  }
  std::string out;
  size_t at = 0;
  for (const ConsoleText::Value& value : text.values) {
    if (value.at < at || value.at + value.length > text.shiftJis.size()) continue;
    out += convertWith(choice.converter, text.shiftJis.data() + at, value.at - at);
    out += textcode::isWellFormedUtf8(value.hostText)
               ? value.hostText
               : convertWith(choice.converter, text.shiftJis.data() + value.at, value.length);
    at = value.at + value.length;
  }
  out += convertWith(choice.converter, text.shiftJis.data() + at, text.shiftJis.size() - at);
  std::fwrite(out.data(), 1, out.size(), stream);
  std::fflush(stream);
}

}  // namespace platform
