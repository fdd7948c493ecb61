/*
 * Thin wrappers over Linux socket calls that keep no state between them; new descriptors are made
 * close-on-exec in the creating call itself, so a fork on another thread finds no gap.
 */
#include <linux/sockios.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>

#include "support/test_socket.h"

TestSocket openTestSocket(int type) { return socket(AF_INET, type | SOCK_CLOEXEC, 0); }

TestSocket acceptTestConnection(TestSocket listener) {
  return accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
}

int waitReadable(const TestSocket* sockets, int count, int timeoutMs) {
  pollfd waiting[4];
  if (count < 0 || count > 4) return -1;
  // poll ignores negative descriptors, so invalid entries keep their place and index i still
  // matches bit i.
  for (int i = 0; i < count; ++i) waiting[i] = {sockets[i], POLLIN, 0};
  int ready;
  do {
    ready = poll(waiting, static_cast<nfds_t>(count), timeoutMs);
  } while (ready < 0 && errno == EINTR);
  if (ready <= 0) return ready;
  int readable = 0;
  for (int i = 0; i < count; ++i) {
    // Hang-ups and errors count as readable too. Sockets 0 and 2 ready give 1 | 4 = 5.
    if (sockets[i] >= 0 && waiting[i].revents != 0) readable |= 1 << i;
  }
  return readable;
}

bool discardIncoming(TestSocket socket) {
  char discard[4096];
  ssize_t received = recv(socket, discard, sizeof discard, 0);
  // EAGAIN is how an expired receive timeout shows, so a silent peer still counts as connected.
  return received > 0 || (received < 0 && (errno == EINTR || errno == EAGAIN));
}

void setTestSocketTimeouts(TestSocket socket, int seconds) {
  timeval limit{};
  limit.tv_sec = seconds;
  setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  setsockopt(socket, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
}

int unsentBytes(TestSocket socket) {
  int unsent = 0;
  return ioctl(socket, SIOCOUTQ, &unsent) == 0 ? unsent : 0;
}
