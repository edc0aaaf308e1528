// TLS on POSIX in a build without OpenSSL (SUITE_TLS=OFF, for a target
// system that has no libssl): no session ever starts, so an https:// upload
// ends at its handshake with the reason, and the socket calls are the plain
// ones.
#include <cstdio>

#include "port/posix/sockets.h"
using winsock::SOCKET; // the one name of the subset port/tls.h uses
#include "port/tls.h"

int tlsstart(SOCKET, const char *, char *text, int size) {
    snprintf(text, (size_t)size, "this build has no TLS (built with SUITE_TLS=OFF)");
    return tlshandshakefailed;
}

int tlssend(SOCKET s, const char *buffer, int length, int flags) {
    return winsock::send(s, buffer, length, flags);
}

int tlsrecv(SOCKET s, char *buffer, int length, int flags) {
    return winsock::recv(s, buffer, length, flags);
}

void tlsfinish(SOCKET) {}
