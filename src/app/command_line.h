// One-letter arguments that override the settings file's period and
// market selection.
#ifndef TARLOX_APP_COMMAND_LINE_H_
#define TARLOX_APP_COMMAND_LINE_H_

void applyCommandLine(int argc, const char* const* argv);

#endif  // TARLOX_APP_COMMAND_LINE_H_
