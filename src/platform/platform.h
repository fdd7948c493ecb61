// The operating-system services the program uses, one set of declarations
// for every host. platform_posix.cc and its siblings implement them for
// POSIX systems, platform_win32.cc and its siblings with the Win32 and C
// run-time calls. This header is the only place that tells the two apart.
//
// Module platform: the bottom of the stack; it includes no other module.
#ifndef TARLOX_PLATFORM_PLATFORM_H_
#define TARLOX_PLATFORM_PLATFORM_H_

#include <cstdint>
#include <cstdio>
#include <functional>

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <limits.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#endif

struct ssl_ctx_st;

namespace platform {

// How one host spells paths. The folder walk takes the rules as a value so
// that each host's rules can be tried on any host.
struct PathRules {
  char separator;
  char otherSeparator;  // also separates; '\0': none
  bool hasDrives;       // drive letters and colons mean something
  bool shiftJisNames;   // names are Shift_JIS: a double-byte character is one
};
constexpr PathRules kWindowsPathRules = {'\\', '/', true, true};
constexpr PathRules kPosixPathRules = {'/', '\0', false, false};

// The first byte of a Shift_JIS double-byte character.
constexpr bool isShiftJisLeadByte(unsigned char byte) {
  return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

// The first separator in `text`, or null. Under Shift_JIS rules the second
// byte of a double-byte character never counts, even when it is 0x5C.
const char* findPathSeparator(const char* text, const PathRules& rules);
// Whether the last character of `text` (not merely its last byte) is a
// separator.
bool endsWithPathSeparator(const char* text, const PathRules& rules);

#ifdef _WIN32
// MAX_PATH: the longest path, terminating NUL included.
constexpr int kPathLimit = 260;
constexpr char kPathSeparator = '\\';
constexpr bool kHasDrives = true;
constexpr PathRules kPathRules = kWindowsPathRules;
using SocketHandle = SOCKET;
const SocketHandle kInvalidSocket = INVALID_SOCKET;
#else
constexpr int kPathLimit = PATH_MAX;
constexpr char kPathSeparator = '/';
constexpr bool kHasDrives = false;
constexpr PathRules kPathRules = kPosixPathRules;
using SocketHandle = int;
constexpr SocketHandle kInvalidSocket = -1;
#endif

// --- Process and files -----------------------------------------------------

// Full path of the running executable into `buffer` (NUL-terminated).
// Returns its length, or 0 when it cannot be had or does not fit.
int executablePath(char* buffer, int capacity);

// Sleeps for `milliseconds`; 0 returns at once.
void sleepMilliseconds(uint32_t milliseconds);

// Current drive, 1 for A to 26 for Z. 0 on success, -1 on failure; hosts
// without drives always fail.
int changeDrive(int driveNumber);
// 0 on success, -1 on failure; relative names start at the current directory.
int changeDirectory(const char* path);
int makeDirectory(const char* path);

// Moves `from` over `to`, replacing an existing file of that name in one
// step. 0 on success, -1 on failure.
int replaceFile(const char* from, const char* to);
// Creates and opens for binary writing a new file of a unique name that
// starts with `prefix` (a path and the start of a file name), held under an
// exclusive lock while it stays open. The name goes into `name` (capacity
// bytes, NUL-terminated). Null on failure.
FILE* createUniqueFile(const char* prefix, char* name, int capacity);
int removeFile(const char* path);
// Removes the file unless a live process holds it open as a file made by
// createUniqueFile (which it keeps locked for as long as it is open). 0 when
// removed, -1 otherwise.
int removeFileUnlessInUse(const char* path);

// Calls `visit` with the name (no folder) of every plain file in `folder`
// (a path ending with a separator, or empty for the current directory),
// names in the host's own 8-bit form. 0 when the folder could be read, -1
// when not.
int forEachFileIn(const char* folder, const std::function<void(const char* name)>& visit);

// --- Settings files (profile reader) ---------------------------------------

// Value of `key` in `section` of the INI file at `path` into `out` (at most
// capacity - 1 bytes and a NUL), or `defaultText` when the file, the section
// or the key is missing. Returns the number of bytes stored.
int readProfileString(const char* section, const char* key, const char* defaultText, char* out,
                      int capacity, const char* path);
// Integer value of `key`: blanks, an optional sign and leading decimal digits
// (no digits: 0), as the 32-bit unsigned value of that number; `defaultValue`
// when the file, the section or the key is missing.
uint32_t readProfileInt(const char* section, const char* key, int defaultValue, const char* path);

// --- Console -----------------------------------------------------------------

// Writes Shift_JIS text to stdout or stderr. Where the console expects UTF-8
// (POSIX with a UTF-8 locale) the text is converted on the way out.
void consoleWrite(FILE* stream, const char* shiftJisText);
// Formats with the C library's rules, then writes as consoleWrite does.
void consolePrintf(FILE* stream, const char* format, ...)
#if defined(__GNUC__) || defined(__clang__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;

// --- Text conversion -----------------------------------------------------------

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

// --- Sockets -------------------------------------------------------------------

// Starts the socket library (0 on success) and ends its use.
int socketStartup();
void socketCleanup();
int closeSocket(SocketHandle socketHandle);
// Connects a blocking socket, giving up after `timeoutMs` milliseconds (0:
// no limit). 0 on success, -1 on failure or time-out.
int connectWithTimeout(SocketHandle socketHandle, const sockaddr_in* address, int timeoutMs);
// Makes every later send and receive on the socket return at once when it
// would block; the caller waits with waitForSocket. 0 on success, -1.
int setSocketNonBlocking(SocketHandle socketHandle);
// Waits until the socket can be read (or, with `forWriting`, written), for
// at most `timeoutMs` milliseconds. 1 when it can, 0 when the time ran out,
// -1 on failure.
int waitForSocket(SocketHandle socketHandle, bool forWriting, int timeoutMs);
// A clock that only moves forward, in milliseconds from an arbitrary start.
uint64_t monotonicMilliseconds();

// --- TLS ---------------------------------------------------------------------

// Makes the connections of `context` check the server's certificate chain
// against the system's trusted roots and `hostName` (which must outlive the
// context); a handshake whose check fails does not complete. 0 on success,
// -1 on failure.
int trustSystemRoots(ssl_ctx_st* context, const char* hostName);

}  // namespace platform

#endif  // TARLOX_PLATFORM_PLATFORM_H_
