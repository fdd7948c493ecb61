// libFuzzer target for the settings file's reader: arbitrary bytes, in a
// heap buffer of exactly their size, go to decodeProfile, and every key the
// program reads is looked up through each of the reader's calls, into
// output buffers of exactly their room. Besides the sanitizers' checks it
// asserts what the callers rely on: a value holds no NUL and no line end;
// the length returned is the one a C string reader sees; a refused value
// leaves an empty string; a missing key gives the default.
//
// A user may save the same settings as UTF-8 with or without a mark, or as
// Notepad's "Unicode" in either byte order, and must get the same settings
// whichever they chose. So an input that is well-formed UTF-8 without a
// mark is also saved the three other ways, and each of those files must
// give exactly the same answer for every key as the input itself.
//
// Seeds: fuzz/seeds/settings_reader_fuzz/ (every section in ASCII, a
// Shift_JIS folder, a UTF-8 folder without a mark, UTF-16 with a lone
// surrogate, quotes, comments and NUL bytes).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "config/profile.h"
#include "support/utf16_text.h"
#include "text/file_encoding.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

struct Key {
  const char* section;
  const char* name;
  const char* defaultText;
  int defaultValue;
};

// Every key the program reads, with the defaults it gives them; the names
// in the case the program asks for them.
constexpr Key kKeys[] = {
    {"Path", "csvout", "", 0},
    {"Path", "log", "", 0},
    {"Config", "period", "this", 0},
    {"Control", "SleepTime", "0", 0},
    {"Control", "WaitTime1", "50", 50},
    {"Control", "WaitTimes", "5", 5},
    {"Market", "all", "off", 0},
    {"Market", "prime", "on", 0},
    {"Market", "standard", "on", 0},
    {"Market", "grouth", "off", 0},
    {"Market", "mpremia", "off", 0},
    {"Market", "mmain", "off", 0},
    {"Market", "wdat", "off", 0},
    // Longer than the small room, so that a default is cut too.
    {"Site", "host", "quotes.example.com", 0},
    {"Site", "port", "", 0},
    {"Site", "cafile", "", 0},
    {"Site", "timeout", "60", 60},
    {"Site", "proxy", "", -1},
};

// A room smaller than most values, the host's path room, and the least
// room there is.
constexpr int kRooms[] = {16, 260, 1};
constexpr size_t kRoomCount = sizeof kRooms / sizeof kRooms[0];

// Everything the reader answers for one key.
struct KeyAnswers {
  bool found = false;
  std::string value;
  int32_t stored[kRoomCount] = {};
  std::string hostText[kRoomCount];
  int32_t utf8Result = 0;
  std::string utf8;
  uint32_t number = 0;

  bool operator==(const KeyAnswers&) const = default;
};

std::string upperAscii(const char* text) {
  std::string upper(text);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return upper;
}

bool isAscii(std::string_view text) {
  for (unsigned char c : text) {
    if (c >= 0x80) return false;
  }
  return true;
}

// The first `length` bytes of `text`, or all of it when shorter.
std::string_view prefix(std::string_view text, size_t length) {
  return text.substr(0, length < text.size() ? length : text.size());
}

// readProfileString into exactly `capacity` bytes on the heap, so that
// AddressSanitizer sees a write past the room.
int32_t readHostText(const Profile& profile, const Key& key, int capacity, std::string* text) {
  char* out = static_cast<char*>(std::malloc(static_cast<size_t>(capacity)));
  std::memset(out, 0xEE, static_cast<size_t>(capacity));
  int32_t stored = readProfileString(profile, key.section, key.name, key.defaultText, out, capacity);
  check(stored >= -1 && stored < capacity);
  if (stored >= 0) {
    // The callers take the text up to its NUL; the length must be that one.
    check(std::strlen(out) == static_cast<size_t>(stored));
  } else {
    check(out[0] == '\0');
  }
  text->assign(out, stored > 0 ? static_cast<size_t>(stored) : 0);
  std::free(out);
  return stored;
}

KeyAnswers readKey(const Profile& profile, const Key& key) {
  KeyAnswers answers;
  answers.found = findProfileValue(profile, key.section, key.name, &answers.value);
  if (!answers.found) check(answers.value.empty());
  // Cut at a NUL, and one line at most.
  check(answers.value.find('\0') == std::string::npos);
  check(answers.value.find('\n') == std::string::npos);

  // Names are matched without regard to ASCII case, whichever case the
  // file has them in.
  std::string again;
  check(findProfileValue(profile, upperAscii(key.section).c_str(), upperAscii(key.name).c_str(),
                         &again) == answers.found);
  check(again == answers.value);

  const bool wellFormed = textcode::isWellFormedUtf8(answers.value);
  const std::string_view defaultText(key.defaultText);
  for (size_t i = 0; i < kRoomCount; ++i) {
    const int capacity = kRooms[i];
    const size_t room = static_cast<size_t>(capacity) - 1;
    int32_t stored = readHostText(profile, key, capacity, &answers.hostText[i]);
    answers.stored[i] = stored;
    if (!answers.found) {
      check(answers.hostText[i] == prefix(defaultText, room));
    } else if (profile.unicode && !wellFormed) {
      // No character for those bytes: refused rather than read as another.
      check(stored == -1);
    } else {
      // On POSIX the host's form of UTF-8 is UTF-8 itself, and an 8-bit
      // file's bytes stand as they are.
      check(answers.hostText[i] == prefix(answers.value, room));
    }
  }

  // A stale value must not survive a refusal.
  answers.utf8 = "stale";
  answers.utf8Result = readProfileUtf8(profile, key.section, key.name, key.defaultText,
                                       &answers.utf8);
  check(answers.utf8Result == 0 || answers.utf8Result == -1);
  if (answers.utf8Result == -1) check(answers.utf8.empty());
  if (!answers.found) {
    check(answers.utf8Result == 0 && answers.utf8 == defaultText);
  } else if (profile.unicode) {
    check(answers.utf8Result == (wellFormed ? 0 : -1));
    if (wellFormed) check(answers.utf8 == answers.value);
  } else if (answers.utf8Result == 0) {
    check(textcode::isWellFormedUtf8(answers.utf8));
    // Shift_JIS keeps ASCII as it is: a plain value must read the same
    // in either encoding.
    if (isAscii(answers.value)) check(answers.utf8 == answers.value);
  } else {
    check(!isAscii(answers.value));
  }

  answers.number = readProfileInt(profile, key.section, key.name, key.defaultValue);
  if (!answers.found || answers.value.empty()) {
    check(answers.number == static_cast<uint32_t>(key.defaultValue));
  } else if (answers.value.size() <= 9 &&
             answers.value.find_first_not_of("0123456789") == std::string::npos) {
    // A plain decimal number of nine digits at most fits any 32 bits.
    check(answers.number == static_cast<uint32_t>(std::atoi(answers.value.c_str())));
  }
  return answers;
}

std::vector<KeyAnswers> readEveryKey(const Profile& profile) {
  std::vector<KeyAnswers> answers;
  answers.reserve(sizeof kKeys / sizeof kKeys[0]);
  for (const Key& key : kKeys) answers.push_back(readKey(profile, key));
  return answers;
}

// Decodes `bytes` from a heap buffer of exactly their size.
Profile decodeExactly(std::string_view bytes) {
  char* copy = static_cast<char*>(std::malloc(bytes.empty() ? 1 : bytes.size()));
  if (!bytes.empty()) std::memcpy(copy, bytes.data(), bytes.size());
  Profile profile = decodeProfile(std::string_view(copy, bytes.size()));
  std::free(copy);
  return profile;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const Profile profile = decodeExactly(input);
  const std::vector<KeyAnswers> answers = readEveryKey(profile);

  // Only text without a mark of its own has the other three savings; one
  // starting with U+FEFF would have its first character taken for a mark.
  const textcode::FileEncoding encoding = textcode::detectFileEncoding(input);
  if (textcode::isUnicode(encoding) && encoding != textcode::FileEncoding::kUtf8) return 0;
  if (!textcode::isWellFormedUtf8(input) || input.starts_with("\xEF\xBB\xBF")) return 0;

  const std::string twins[] = {
      "\xEF\xBB\xBF" + std::string(input),
      utf16FileFromUtf8(input, false),
      utf16FileFromUtf8(input, true),
  };
  for (const std::string& twin : twins) {
    const Profile twinProfile = decodeExactly(twin);
    check(twinProfile.unicode);
    check(readEveryKey(twinProfile) == answers);
    check(twinProfile.text == input);
  }
  return 0;
}
