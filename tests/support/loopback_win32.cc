#include "support/loopback.h"

// Windows sockets are not inherited by child processes unless asked for.
TestSocket openFamilySocket(int family, int type) { return socket(family, type, 0); }

void shutdownBoth(TestSocket socket) { shutdown(socket, SD_BOTH); }

void shutdownSending(TestSocket socket) { shutdown(socket, SD_SEND); }
