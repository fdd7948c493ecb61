// Runs a program as a child process and collects what it printed.
#ifndef TARLOX_TESTS_SUPPORT_RUN_PROGRAM_H_
#define TARLOX_TESTS_SUPPORT_RUN_PROGRAM_H_

#include <string>
#include <vector>

struct ProgramResult {
  int exitStatus = -1;  // -1 when it did not exit normally
  std::string standardOutput;
  std::string standardError;
};

// Runs `program` with `arguments` in folder `workingDirectory`, with the
// environment of the tests plus LC_ALL=C (console bytes unconverted) and
// standard input closed.
ProgramResult runProgram(const std::string& program, const std::vector<std::string>& arguments,
                         const std::string& workingDirectory);

#endif  // TARLOX_TESTS_SUPPORT_RUN_PROGRAM_H_
