// Windows only: paths between the program's UTF-8 and the wide calls'
// UTF-16, for every source of the Windows layer that hands a path over.
#ifndef TARLOX_PLATFORM_WIDE_TEXT_WIN32_H_
#define TARLOX_PLATFORM_WIDE_TEXT_WIN32_H_

#include <cstddef>
#include <string>

namespace platform {

// A path's UTF-16 form. False when the path is no UTF-8 (never one of the
// program's own), which the callers take for a name no call accepts; an
// empty path goes to the calls as the empty name, which they refuse
// themselves.
bool widePath(const char* path, std::wstring* name);
// UTF-16 from a wide call as the program's UTF-8. False when it holds a
// unit without its partner.
bool hostTextFromWide(const wchar_t* wide, size_t length, std::string* text);

}  // namespace platform

#endif  // TARLOX_PLATFORM_WIDE_TEXT_WIN32_H_
