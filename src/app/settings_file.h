// Which settings file a run reads, and the folder its relative names lie in.
#ifndef TARLOX_APP_SETTINGS_FILE_H_
#define TARLOX_APP_SETTINGS_FILE_H_

#include <functional>
#include <string>
#include <vector>

// The user's own settings file under `userConfigFolder` (a folder ending
// with `separator`): tarlox/tarlox.ini in it. Empty when the folder is.
std::string userSettingsFile(const std::string& userConfigFolder, char separator);

// The first of `userFile`, `besideProgram` and `machineFile` (each skipped
// when empty) that `exists` (a file the run can read); `besideProgram` when
// none does, so that a run without any file reads its defaults and names
// the file it would have read. The machine's file comes last: it is what a
// user gets who has set up nothing, and a copy run from its own folder
// keeps the settings beside it.
std::string chooseSettingsFile(const std::string& userFile, const std::string& besideProgram,
                               const std::string& machineFile,
                               const std::function<bool(const char* path)>& exists);

// The folder `path` lies in, ending with `separator`; empty for a name
// without a folder.
std::string folderOf(const std::string& path, char separator);

// The settings file this run reads on this host, and its folder, into
// `settingsPath` and `settingsFolder` (capacity bytes each), given the
// program's own settings file beside it and the machine's (`machineFile`,
// platform::machineSettingsFile()). A file of one's own (POSIX:
// $XDG_CONFIG_HOME/tarlox/tarlox.ini, by default ~/.config/tarlox/) comes
// first, so that a user needs neither root nor a copy of the program to
// have settings; then the file beside the program, then the machine's
// (POSIX: /etc/tarlox/tarlox.ini). Windows keeps the file beside the
// program alone. A choice that does not fit leaves the file beside the
// program in use.
void findSettingsFile(const char* besideProgram, const char* exeFolder, const char* machineFile,
                      char* settingsPath, char* settingsFolder, int capacity);

// Every place a run looks for its settings file, in the order
// findSettingsFile reads them: one's own and the machine's where the host
// has them, `besideProgram` between them.
std::vector<std::string> settingsFilePlaces(const std::string& besideProgram);

// What a run says of its settings file before its markets (Shift_JIS,
// without line ends): that no file was found at any of settingsFilePlaces,
// or that the file in use could not be read, and that the defaults are
// used; then one line for each thing the file says that the run does not
// understand.
// Nothing for a file read without a slip.
std::vector<std::string> settingsFileWords(const char* besideProgram);

#endif  // TARLOX_APP_SETTINGS_FILE_H_
