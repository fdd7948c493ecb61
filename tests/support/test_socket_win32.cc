#include "support/test_socket.h"

// Windows sockets are not inherited by child processes unless asked for.
TestSocket openTestSocket(int type) { return socket(AF_INET, type, 0); }

TestSocket acceptTestConnection(TestSocket listener) { return accept(listener, nullptr, nullptr); }

int waitReadable(const TestSocket* sockets, int count, int timeoutMs) {
  WSAPOLLFD waiting[4];
  if (count < 0 || count > 4) return -1;
  // WSAPoll refuses invalid sockets: they are left out and mapped back.
  int slot[4];
  ULONG used = 0;
  for (int i = 0; i < count; ++i) {
    if (sockets[i] == platform::kInvalidSocket) continue;
    waiting[used] = {sockets[i], POLLRDNORM, 0};
    slot[used++] = i;
  }
  int ready = WSAPoll(waiting, used, timeoutMs);
  if (ready <= 0) return ready < 0 ? -1 : 0;
  int readable = 0;
  for (ULONG j = 0; j < used; ++j) {
    if (waiting[j].revents != 0) readable |= 1 << slot[j];
  }
  return readable;
}

bool discardIncoming(TestSocket socket) {
  char discard[4096];
  int received = recv(socket, discard, sizeof discard, 0);
  return received > 0 || (received < 0 && WSAGetLastError() == WSAETIMEDOUT);
}

void setTestSocketTimeouts(TestSocket socket, int seconds) {
  DWORD limit = static_cast<DWORD>(seconds) * 1000;
  const char* value = reinterpret_cast<const char*>(&limit);
  setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, value, sizeof limit);
  setsockopt(socket, SOL_SOCKET, SO_SNDTIMEO, value, sizeof limit);
}

// Windows has no query for it.
int unsentBytes(TestSocket) { return 0; }
