// clang-format off
#include "platform/platform.h"  // brings winsock2.h, which must precede windows.h
#include <windows.h>
// clang-format on

#include "support/open_handles.h"

int openHandleCount() {
  DWORD count = 0;
  if (!GetProcessHandleCount(GetCurrentProcess(), &count)) return -1;
  return static_cast<int>(count);
}
