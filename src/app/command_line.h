// One-letter arguments that override the settings file's period and
// market selection, and the rule for arguments the program does not know.
#ifndef TARLOX_APP_COMMAND_LINE_H_
#define TARLOX_APP_COMMAND_LINE_H_

#include <string>

// Every form the command line takes, as the help and the manual list them:
// the letters (either case is taken), the set-up check, the help words
// (help only when alone) and the version words.
inline constexpr const char* kArgumentForms[] = {
    "p",  "a",  "t",  "s",      "g",        "n",         "m",  "w",        "/check",
    "--check", "?", "/?", "-h", "--help", "--version", "-V", "/version",
};

void applyCommandLine(int argc, const char* const* argv);

// Whether `argument` is one of kArgumentForms: a letter in either case,
// "/check", "--check", "--version" and "/version" in any case (as Windows
// takes its options), the help words and "-V" exactly.
bool isKnownArgument(const char* argument);

// True when an argument is a version word.
bool isVersionRequest(int argc, const char* const* argv);

// What the console says of the arguments the program does not know
// (Shift_JIS, each line ending with "\n"): one line per such argument, named
// as given (letters run together shown apart), then the help's usage line
// and where the whole list is. Empty when every argument is known.
std::string refusalOfArguments(int argc, const char* const* argv);

#endif  // TARLOX_APP_COMMAND_LINE_H_
