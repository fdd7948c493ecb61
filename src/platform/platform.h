// The operating-system services the program uses, one set of declarations
// for every host. platform_posix.cc and its siblings implement them for
// POSIX systems, platform_win32.cc and its siblings with the Win32 and C
// run-time calls. These headers are the only place that tells the two
// apart; this one brings them all in.
//
// Module platform: the host's calls; it includes only text, the floor
// below it.
#ifndef TARLOX_PLATFORM_PLATFORM_H_
#define TARLOX_PLATFORM_PLATFORM_H_

#include "platform/console.h"
#include "platform/convert.h"
#include "platform/failure_cause.h"
#include "platform/files.h"
#include "platform/path.h"
#include "platform/socket.h"
#include "platform/tls.h"
#include "platform/host_proxy.h"

#endif  // TARLOX_PLATFORM_PLATFORM_H_
