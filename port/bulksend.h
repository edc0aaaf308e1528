// Sending a file's bytes to a socket in pieces larger than a program's own
// buffer: a routine of the platform layer's own (WinSock 1.1 has none).
#pragma once

#include "port/winsock.h"

#ifndef _WIN32
// Beside the POSIX layer's WinSock declarations, which programs see through
// the using-directive of port/winsock.h.
namespace winsock {
#endif

// Sends the next piece of `file`, from its file pointer, to `s`, and moves
// the pointer past it. Returns the number of bytes sent; 0 when it sent
// nothing: at the end of the file, where the system has no such path
// (Windows), or when reading the file failed, so that the caller goes on from
// the pointer with ReadFile and send, which find the end or meet the failure
// themselves; SOCKET_ERROR when the connection failed, WSAGetLastError telling
// why. A piece goes out whole or the connection has failed, as with send.
int bulksend(SOCKET s, HANDLE file);

#ifndef _WIN32
} // namespace winsock
#endif
