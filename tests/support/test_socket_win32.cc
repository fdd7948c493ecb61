#include "support/test_socket.h"

// Windows sockets are not inherited by child processes unless asked for.
TestSocket openTestSocket(int type) { return socket(AF_INET, type, 0); }

TestSocket acceptTestConnection(TestSocket listener) { return accept(listener, nullptr, nullptr); }

int waitReadable(TestSocket first, TestSocket second) {
  WSAPOLLFD waiting[2] = {{first, POLLRDNORM, 0}, {second, POLLRDNORM, 0}};
  ULONG count = second == platform::kInvalidSocket ? 1 : 2;
  if (WSAPoll(waiting, count, -1) < 0) return -1;
  return (waiting[0].revents != 0 ? 1 : 0) | (count == 2 && waiting[1].revents != 0 ? 2 : 0);
}

bool discardIncoming(TestSocket socket) {
  char discard[4096];
  int received = recv(socket, discard, sizeof discard, 0);
  return received > 0 || (received < 0 && WSAGetLastError() == WSAETIMEDOUT);
}
