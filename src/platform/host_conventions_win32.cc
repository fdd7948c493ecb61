// What Windows keeps as it always was, where POSIX hosts follow their own
// conventions: the run log in Shift_JIS, and no machine-wide settings file
// (the settings lie beside the program).
#include <string>

#include "platform/platform.h"

namespace platform {

std::string runLogText(const std::string& shiftJisBlock) { return shiftJisBlock; }

std::string machineSettingsFile() { return ""; }

}  // namespace platform
