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

// Text a user wrote in a Unicode file (`utf8`), in the form the host's
// 8-bit calls take: Shift_JIS on Windows, UTF-8 itself on POSIX. Never
// another character in place of one: false when `utf8` is not well-formed
// or holds a character the host form has no code for (on Windows, 𠮷 or
// é), and `out` is then empty.
bool hostTextFromUtf8(std::string_view utf8, std::string* out);
// A path or value in the host's 8-bit form as Shift_JIS, for a text that is
// Shift_JIS (the console's, the run log's): itself on Windows; on POSIX
// converted from UTF-8, a character without a Shift_JIS form shown as one
// geta mark, never as raw bytes; a name that is not UTF-8 (the bytes of a
// Shift_JIS settings file) as it stands.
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
