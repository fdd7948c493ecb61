#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "support/test_socket.h"

TestSocket openTestSocket(int type) { return socket(AF_INET, type | SOCK_CLOEXEC, 0); }

TestSocket acceptTestConnection(TestSocket listener) {
  return accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
}

int waitReadable(TestSocket first, TestSocket second) {
  pollfd waiting[2] = {{first, POLLIN, 0}, {second, POLLIN, 0}};
  nfds_t count = second == platform::kInvalidSocket ? 1 : 2;
  for (;;) {
    if (poll(waiting, count, -1) >= 0) break;
    if (errno != EINTR) return -1;
  }
  return (waiting[0].revents != 0 ? 1 : 0) | (count == 2 && waiting[1].revents != 0 ? 2 : 0);
}

bool discardIncoming(TestSocket socket) {
  char discard[4096];
  ssize_t received = recv(socket, discard, sizeof discard, 0);
  return received > 0 || (received < 0 && (errno == EINTR || errno == EAGAIN));
}
