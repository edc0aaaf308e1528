// What the layer's TLS code (tls.cpp) shares with its WinSock calls
// (sockets.cpp): the error numbers and the descriptor in a SOCKET.
#pragma once

#define PORT_WINSOCK_IMPLEMENTATION
#include "port/winsock.h"

namespace winsock {

// The WinSock number for an errno value.
int wsaerror(int err);

// Sets what WSAGetLastError returns.
void failwith(int wsaerr);

// The descriptor in a SOCKET, or -1 for a value that cannot be one.
int descriptor(SOCKET s);

} // namespace winsock
