// What a settings file says that the program does not understand: a
// section or key it does not know, a number that is not wholly one, an
// on/off key with another value. The run reads such a file as it always
// has (stored files keep working); these are said so that a typing slip
// does not pass without a word.
#ifndef TARLOX_CONFIG_SETTINGS_WORDS_H_
#define TARLOX_CONFIG_SETTINGS_WORDS_H_

#include <string>
#include <vector>

#include "config/profile.h"

struct SettingsNotice {
  std::string text;    // Shift_JIS, without its line end, as the console and the log say it
  std::string remedy;  // Shift_JIS: what to do, as the set-up check says it
};

// The notices of `profile`, in the file's order, one per line not
// understood. A value is named as written, with the credentials of a
// proxy-like value ("user:password@") hidden. What the run makes of a
// value comes from the loaded `settings` and market selection, so this
// runs after they are read.
std::vector<SettingsNotice> findSettingsNotices(const Profile& profile);

// The known name nearest to `name` among `known` (without regard to ASCII
// case), close enough to be a slip of the hand: at most two edits, an edit
// for each three letters of the known name; empty when none is.
std::string nearestName(const std::string& name, const std::vector<std::string>& known);

// `value` with any "user:password@" before a host hidden as "***@".
std::string withoutCredentials(const std::string& value);

#endif  // TARLOX_CONFIG_SETTINGS_WORDS_H_
