// TLS on a connected socket: webstow's https:// uploads. OpenSSL on POSIX
// (port/posix/tls.cpp), Schannel through SSPI on Windows (port/win32/tls.cpp),
// so that the Windows program needs no DLL that Windows lacks.
//
// tlsstart turns a connected socket into a TLS connection to `host`: TLS 1.2
// or later, the name sent to the server (SNI), the server's certificate
// verified against the system's trust store and checked for that name. No
// setting turns verification off; a private certificate authority is trusted
// the system's way (SSL_CERT_FILE or SSL_CERT_DIR on POSIX, the certificate
// store on Windows).
//
// From then on tlssend and tlsrecv carry the socket's data over TLS, with the
// contract of send and recv: the count, 0 at the end of the answer, or
// SOCKET_ERROR with a WinSock number in WSAGetLastError. On a socket without
// a session they are send and recv themselves. The layer's bulksend
// (port/bulksend.h) sends its pieces over the session too. A TLS protocol
// failure after the handshake (a forged record, an alert from the server)
// reads as WSAECONNABORTED. One session at a time: webstow makes one
// connection.
#pragma once

#include "port/winsock.h"

// What tlsstart found.
enum tlsresult {
    tlsok,
    tlshandshakefailed, // no TLS 1.2 or later with the server, or the connection broke
    tlsuntrusted,       // the certificate leads to no authority the system trusts
    tlsnamemismatch,    // the certificate is for another name
    tlsexpired,         // outside its validity period
    tlsrejected,        // refused for another reason (its use, a bad signature ...)
};

// Makes the handshake on `s` and verifies the server. Returns tlsok with the
// protocol version ("TLSv1.3") in `text`, or the failure with the library's
// reason in `text` (`size` bytes, always zero-terminated). Nothing but the
// handshake has been sent by then.
int tlsstart(SOCKET s, const char *host, char *text, int size);

int tlssend(SOCKET s, const char *buffer, int length, int flags);
int tlsrecv(SOCKET s, char *buffer, int length, int flags);

// Releases the socket's session, if it has one, before the socket is closed.
// No closing message is sent: the server has ended the connection by then.
void tlsfinish(SOCKET s);
