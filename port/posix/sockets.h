// What the layer's TLS code (tls.cpp, notls.cpp) shares with its WinSock
// calls (sockets.cpp): the error number they set, and the descriptor in a
// SOCKET. handle.h has the errno to WinSock map, wsaerror.
#pragma once

#include "port/posix/handle.h"

#define PORT_WINSOCK_IMPLEMENTATION
#include "port/winsock.h"

namespace winsock {

// Sets what WSAGetLastError returns.
void failwith(int wsaerr);

// The descriptor in a SOCKET, or -1 for a value that cannot be one.
int descriptor(SOCKET s);

} // namespace winsock
