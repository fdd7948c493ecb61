// Text conversion.
#ifndef TARLOX_PLATFORM_CONVERT_H_
#define TARLOX_PLATFORM_CONVERT_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// Converts the NUL-terminated UTF-8 text `utf8` into Shift_JIS (code page
// 932) in `out`, NUL-terminated, never writing more than `outCapacity`
// bytes. A character without a Shift_JIS form becomes the geta mark (0x81
// 0xAC), an invalid UTF-8 byte becomes '?', and conversion always runs on to
// the end of the input or of the room. Returns the number of bytes stored
// before the NUL.
int32_t convertUtf8ToShiftJis(const char* utf8, char* out, int32_t outCapacity);
// The same for the `length` bytes at `utf8`, which may hold NUL bytes: each
// becomes '?', as an invalid byte does, and the conversion goes on after it.
// A negative length converts nothing.
int32_t convertUtf8ToShiftJis(const char* utf8, int32_t length, char* out, int32_t outCapacity);

// Paths and the other values the host's calls take are UTF-8 on every host
// ("host text"): POSIX names are bytes that a UTF-8 locale reads so, and
// the Windows layer hands every path to the wide calls as UTF-16, so that
// nothing depends on the system's ANSI code page.
//
// Text a user wrote in a Unicode file (`utf8`) as host text: itself. False
// when it is not well-formed, and `out` is then empty.
bool hostTextFromUtf8(std::string_view utf8, std::string* out);
// A value of a settings file that is neither UTF-8 nor UTF-16 (the file's
// own 8-bit bytes) as host text. On Windows such a file is Shift_JIS,
// whatever the system's code page: converted, false (and `out` empty) when
// a byte sequence is no Shift_JIS. On POSIX the bytes as they stand, as the
// names they were written for.
bool hostTextFromAnsiFile(std::string_view bytes, std::string* out);
// Host text as Shift_JIS, for a text that is Shift_JIS (the console's, the
// run log's): converted from UTF-8, a character without a Shift_JIS form
// shown as one geta mark, never as raw bytes; on POSIX a name that is not
// UTF-8 (the bytes of a Shift_JIS settings file) as it stands.
std::string shiftJisFromHostText(std::string_view hostText);
// The run log's bytes for a block made in Shift_JIS: itself on Windows, as
// Notepad reads it; UTF-8 on POSIX, as less and grep read a log, bytes that
// are no Shift_JIS each shown as '?'.
std::string runLogText(const std::string& shiftJisBlock);
// UTF-8 for Shift_JIS (code page 932) text. False when a byte sequence is
// no Shift_JIS, and `out` is then empty.
bool utf8FromShiftJis(std::string_view shiftJis, std::string* out);

}  // namespace platform

#endif  // TARLOX_PLATFORM_CONVERT_H_
