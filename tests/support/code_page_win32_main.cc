// Prints the ANSI code page this process runs with (GetACP), so that a test
// under Wine knows the code page it set up is the one the program gets:
// Wine takes it from the locale and falls back quietly to another.
#include <cstdio>

// clang-format off
#include <windows.h>
// clang-format on

int main() {
  std::printf("%u\n", GetACP());
  return 0;
}
