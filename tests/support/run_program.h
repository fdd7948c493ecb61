// Runs a program as a child process and collects what it printed.
#ifndef TARLOX_TESTS_SUPPORT_RUN_PROGRAM_H_
#define TARLOX_TESTS_SUPPORT_RUN_PROGRAM_H_

#include <string>
#include <vector>

struct ProgramResult {
  int exitStatus = -1;  // -1 when it did not exit normally
  std::string standardOutput;
  std::string standardError;
  // The largest resident set the program had, in KiB; -1 when not known.
  long maxResidentKiB = -1;
  // The CPU time the program spent, user and system together, in
  // milliseconds; -1 when not known.
  double cpuMs = -1;
  // Its user time alone.
  double userMs = -1;
};

// Runs `program` with `arguments` in folder `workingDirectory`, with the
// environment of the tests plus LC_ALL=ja_JP.SJIS (console bytes unconverted;
// LC_ALL=C for a program under Wine) and
// XDG_CONFIG_HOME at a folder that is not there (no settings file of the
// tester's own), then `environment` ("NAME=value" each; "NAME" alone removes
// NAME), and standard input closed. A program whose name ends with ".exe"
// runs under Wine (TARLOX_WINE), without LC_ALL: the tests' LANG and
// LC_CTYPE give it its ANSI code page.
ProgramResult runProgram(const std::string& program, const std::vector<std::string>& arguments,
                         const std::string& workingDirectory,
                         const std::vector<std::string>& environment = {});

// runProgram as the account `userId` in group `groupId`, with no other
// groups, from tests that run as root: what another account of the machine
// can and cannot do with the files. The working directory and the program
// must be open to that account.
ProgramResult runProgramAsUser(const std::string& program,
                               const std::vector<std::string>& arguments,
                               const std::string& workingDirectory, unsigned userId,
                               unsigned groupId);

// runProgram with standard error sent to standard output's file, so that
// `standardOutput` holds both streams interleaved as a console window shows
// them (the program flushes every text it writes); `standardError` is empty.
ProgramResult runProgramOnOneScreen(const std::string& program,
                                    const std::vector<std::string>& arguments,
                                    const std::string& workingDirectory,
                                    const std::vector<std::string>& environment = {});

// The end-to-end tests run either the POSIX build (`posixBuild`) or, when
// TARLOX_WINDOWS_PROGRAM names it, the Windows build under Wine.
bool testingWindowsProgram();
// Copies the program under test into `folder` as `stem` (plus ".exe" for
// the Windows build) and gives its path there.
std::string installProgramUnderTest(const std::string& posixBuild, const std::string& folder,
                                    const std::string& stem = "tarlox");
// A path of this machine as the program under test names it: the Windows
// build under Wine sees this machine's root as drive Z, whatever drive is
// current.
std::string onDriveZ(const std::string& path);
// The bytes the program under test puts on a redirected console stream for
// `text`: the Windows run time's text mode ends every line with CR LF.
std::string consoleBytes(const std::string& text);

#endif  // TARLOX_TESTS_SUPPORT_RUN_PROGRAM_H_
