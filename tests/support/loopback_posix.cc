/*
 * Wraps the POSIX socket calls; SOCK_CLOEXEC applies from creation, leaving no gap for another
 * thread's fork and exec.
 */
#include <sys/socket.h>

#include "support/loopback.h"

TestSocket openFamilySocket(int family, int type) { return socket(family, type | SOCK_CLOEXEC, 0); }

void shutdownBoth(TestSocket socket) { shutdown(socket, SHUT_RDWR); }

void shutdownSending(TestSocket socket) { shutdown(socket, SHUT_WR); }
