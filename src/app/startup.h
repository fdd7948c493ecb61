// The first half of the program's life: banner, help, and where the
// settings file is.
//
// Module app: main, start-up, the command line and the output folder. The
// top of the stack: the only module that includes all the others and reads
// the global settings, and that no other module includes.
#ifndef TARLOX_APP_STARTUP_H_
#define TARLOX_APP_STARTUP_H_

void printBanner();

// True when the only argument is "/?", "?", "-h" or "--help".
bool isHelpRequest(int argc, const char* const* argv);
void printHelp();

// From the executable's full path: the folder it lies in (ending with
// `separator`) and the settings file beside it, named after the executable
// with the extension "ini". Both buffers hold `capacity` bytes. A settings
// path that cannot be formed comes out empty, which reads as no settings
// file. Returns 0, or -1 when the folder does not fit either.
int deriveSettingsPaths(const char* exePath, char separator, char* exeFolder, char* settingsPath,
                        int capacity);

#endif  // TARLOX_APP_STARTUP_H_
