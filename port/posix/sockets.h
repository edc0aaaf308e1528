// What the layer's TLS code (tls.cpp, notls.cpp) shares with its WinSock
// calls (sockets.cpp): the error number they set, the descriptor in a
// SOCKET, and the route of the bulk sends over a session. handle.h has the
// errno to WinSock map, wsaerror.
#pragma once

#include "port/posix/handle.h"

#define PORT_WINSOCK_IMPLEMENTATION
#include "port/winsock.h"

namespace winsock {

// Sets what WSAGetLastError returns.
void failwith(int wsaerr);

// The descriptor in a SOCKET, or -1 for a value that cannot be one.
int descriptor(SOCKET s);

// While a TLS session is open on a socket, tls.cpp sets this: bulksend's
// pieces for that socket go through the session. `send` takes the next
// piece of the file open on descriptor `fd`, with `room` (`size` bytes) to
// read it into, and returns what bulksend returns.
struct bulkroute {
    SOCKET s;
    int (*send)(int fd, char *room, int size);
};
extern const bulkroute *tlsbulkroute;

} // namespace winsock
