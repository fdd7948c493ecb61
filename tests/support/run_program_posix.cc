#include <fcntl.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "support/run_program.h"
#include "support/temp_dir.h"

namespace {

// A variable that is set but empty counts as not set. The text belongs to the environment and
// isn't to be freed.
const char* windowsProgram() {
  const char* program = std::getenv("TARLOX_WINDOWS_PROGRAM");
  return program != nullptr && *program != '\0' ? program : nullptr;
}

// The length is compared first, or the subtraction would wrap for a text shorter than the ending.
bool endsWith(const std::string& text, const std::string& ending) {
  return text.size() >= ending.size() &&
         text.compare(text.size() - ending.size(), ending.size(), ending) == 0;
}

}  // namespace

bool testingWindowsProgram() { return windowsProgram() != nullptr; }

std::string installProgramUnderTest(const std::string& posixBuild, const std::string& folder,
                                    const std::string& stem) {
  namespace fs = std::filesystem;
  std::string source = testingWindowsProgram() ? windowsProgram() : posixBuild;
  std::string target = folder + "/" + stem + (testingWindowsProgram() ? ".exe" : "");
  std::error_code error;
  fs::copy_file(source, target, fs::copy_options::overwrite_existing, error);
  // Replaces the copied mode: only the owner can read and run the program, so a test that runs it
  // as another account has to open it up first.
  fs::permissions(target, fs::perms::owner_all, error);
  return target;
}

// Expects an absolute path: "/tmp/a" becomes "Z:\tmp\a".
std::string onDriveZ(const std::string& path) {
  if (!testingWindowsProgram()) return path;
  std::string windows = "Z:" + path;
  std::replace(windows.begin(), windows.end(), '/', '\\');
  return windows;
}

std::string consoleBytes(const std::string& text) {
  if (!testingWindowsProgram()) return text;
  std::string bytes;
  for (char c : text) {
    if (c == '\n') bytes += '\r';
    bytes += c;
  }
  return bytes;
}

namespace {

// Who the program runs as; an account of -1 is the tests' own.
struct Account {
  long userId = -1;
  long groupId = -1;
};

ProgramResult run(const std::string& program, const std::vector<std::string>& arguments,
                  const std::string& workingDirectory, const std::vector<std::string>& environment,
                  bool oneStream, Account account = Account{}) {
  ProgramResult result;
  TempDir capture;
  std::string outPath = capture.file("stdout");
  std::string errPath = capture.file("stderr");

  std::vector<char*> argv;
  std::string loader;
  if (endsWith(program, ".exe")) {
    const char* wine = std::getenv("TARLOX_WINE");
    loader = wine != nullptr && *wine != '\0' ? wine : "wine";
    argv.push_back(loader.data());
  }
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

  pid_t child = fork();
  if (child == 0) {
    int in = open("/dev/null", O_RDONLY);
    int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // One file for both streams: each write lands where the one before it
    // ended, in the order the program made them.
    int err = oneStream ? out : open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in < 0 || out < 0 || err < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0 ||
        chdir(workingDirectory.c_str()) != 0) {
      _exit(127);
    }
    if (account.userId >= 0 &&
        (setgroups(0, nullptr) != 0 || setgid(static_cast<gid_t>(account.groupId)) != 0 ||
         setuid(static_cast<uid_t>(account.userId)) != 0)) {
      _exit(127);
    }
    if (loader.empty()) {
      // The console's bytes as the program holds them: a Shift_JIS locale
      // passes them unchanged, whether or not this machine has it generated.
      setenv("LC_ALL", "ja_JP.SJIS", 1);
    } else {
      // Wine takes each process's ANSI code page from LC_CTYPE, which
      // LC_ALL would override: the locale of the pass (LANG, LC_CTYPE, as
      // scripts/test-windows sets them) decides it.
      unsetenv("LC_ALL");
    }
    // A settings file of the tester's own (~/.config/tarlox/) would come
    // before the test's: the runs look in a folder that is never there
    // unless a test names another.
    setenv("XDG_CONFIG_HOME", "/nonexistent/tarlox-tests", 1);
    for (const std::string& setting : environment) putenv(const_cast<char*>(setting.c_str()));
    execvp(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (child > 0 && wait4(child, &status, 0, &usage) == child) {
    if (WIFEXITED(status)) result.exitStatus = WEXITSTATUS(status);
    result.maxResidentKiB = usage.ru_maxrss;
    result.cpuMs = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
                   static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
    result.userMs = static_cast<double>(usage.ru_utime.tv_sec) * 1e3 +
                    static_cast<double>(usage.ru_utime.tv_usec) / 1e3;
  }
  result.standardOutput = readFile(outPath);
  if (!oneStream) result.standardError = readFile(errPath);
  return result;
}

}  // namespace

ProgramResult runProgram(const std::string& program, const std::vector<std::string>& arguments,
                         const std::string& workingDirectory,
                         const std::vector<std::string>& environment) {
  return run(program, arguments, workingDirectory, environment, false);
}

ProgramResult runProgramAsUser(const std::string& program,
                               const std::vector<std::string>& arguments,
                               const std::string& workingDirectory, unsigned userId,
                               unsigned groupId) {
  return run(program, arguments, workingDirectory, {}, false, Account{userId, groupId});
}

ProgramResult runProgramOnOneScreen(const std::string& program,
                                    const std::vector<std::string>& arguments,
                                    const std::string& workingDirectory,
                                    const std::vector<std::string>& environment) {
  return run(program, arguments, workingDirectory, environment, true);
}
