// TLS on POSIX: the calls of port/tls.h on OpenSSL.
//
// Map of this file:
//   the session      one OpenSSL connection on a socket, found by the socket
//   bulk sends       bulksend's pieces over the session: kernel TLS where
//                    there is one, SSL_write otherwise
//   tlsstart         context, name, handshake, verification and its verdict
//   tlssend, tlsrecv the data, with WinSock's error numbers
//
// Quirks handled here, each where it happens:
//   - OpenSSL writes to the socket with write(), which raises SIGPIPE on a
//     connection the server has closed; WinSock never signals.
//   - SSL_connect, SSL_write and SSL_read come back with EINTR after a
//     signal; WinSock's blocking calls finish their work.
//   - The trust store is the system's: SSL_CTX_set_default_verify_paths,
//     which takes SSL_CERT_FILE and SSL_CERT_DIR when they are set.
//   - A server may end the connection without TLS's closing message: for an
//     HTTP/1.0 answer the close is the end, as on a plain socket.
//   - SSL_sendfile sends from a file offset and leaves the file pointer
//     where it was; bulksend's caller goes on from the pointer.
#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

// After the system's socket headers, whose macros port/winsock.h leaves be.
#include "port/posix/sockets.h"
#include "port/posix/syscalls.h"
using winsock::SOCKET; // the one name of the subset port/tls.h uses
#include "port/tls.h"

namespace {

// ---- the session --------------------------------------------------------------

struct session {
    winsock::SOCKET s = INVALID_SOCKET;
    SSL_CTX *context = nullptr;
    SSL *ssl = nullptr;
    struct sigaction pipeaction; // SIGPIPE's disposition before the session
    winsock::bulkroute route;    // bulksend's way through the session
};

session current;
bool active = false;

session *sessionof(winsock::SOCKET s) {
    return active && current.s == s ? &current : nullptr;
}

void release() {
    winsock::tlsbulkroute = nullptr;
    SSL_free(current.ssl);
    SSL_CTX_free(current.context);
    sigaction(SIGPIPE, &current.pipeaction, nullptr);
    current = session{};
    active = false;
}

// WSAGetLastError's number for a failed SSL_write, SSL_read or SSL_sendfile:
// the socket's own error, or a broken connection when TLS itself failed.
int failure(int error) {
    if (error == SSL_ERROR_SYSCALL && errno != 0) return wsaerror(errno);
    if (error == SSL_ERROR_ZERO_RETURN) return WSAESHUTDOWN;
    if (error == SSL_ERROR_SYSCALL) return WSAECONNRESET;
    return WSAECONNABORTED;
}

// ---- bulk sends -----------------------------------------------------------------

// bulksend's next piece of the file on `fd` over the session. With kernel
// TLS for sending (OpenSSL's and the kernel's), the kernel encrypts and
// sends straight from the file; otherwise the piece is read into `room` and
// written. Returns as bulksend: the count, 0 to leave the rest to the
// caller's ReadFile (the end of the file, a read failure, a file without a
// position), or SOCKET_ERROR.
int sendpiece(int fd, char *room, int size) {
#ifndef OPENSSL_NO_KTLS
    if (BIO_get_ktls_send(SSL_get_wbio(current.ssl))) {
        off_t at = sys::lseek(fd, 0, SEEK_CUR);
        if (at < 0) return 0;
        for (;;) {
            ERR_clear_error();
            errno = 0;
            ossl_ssize_t sent = SSL_sendfile(current.ssl, fd, at, (size_t)size, 0);
            if (sent >= 0) {
                // Past what went out; a position just read is one lseek takes.
                if (sent > 0 && sys::lseek(fd, at + sent, SEEK_SET) < 0) {
                    winsock::failwith(wsaerror(errno));
                    return SOCKET_ERROR;
                }
                return (int)sent;
            }
            int error = SSL_get_error(current.ssl, (int)sent);
            if (error == SSL_ERROR_SYSCALL && errno == EINTR) continue;
            winsock::failwith(failure(error));
            return SOCKET_ERROR;
        }
    }
#endif
    ssize_t got = uninterrupted([&] { return sys::read(fd, room, (size_t)size); });
    if (got <= 0) return 0;
    return tlssend(current.s, room, (int)got, 0);
}

// ---- tlsstart -------------------------------------------------------------------

// The verdict on a certificate that failed verification.
int verdict(long result) {
    switch (result) {
    case X509_V_ERR_HOSTNAME_MISMATCH:
    case X509_V_ERR_IP_ADDRESS_MISMATCH: return tlsnamemismatch;
    case X509_V_ERR_CERT_HAS_EXPIRED:
    case X509_V_ERR_CERT_NOT_YET_VALID:
    case X509_V_ERR_ERROR_IN_CERT_NOT_BEFORE_FIELD:
    case X509_V_ERR_ERROR_IN_CERT_NOT_AFTER_FIELD: return tlsexpired;
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
    case X509_V_ERR_CERT_UNTRUSTED: return tlsuntrusted;
    default: return tlsrejected;
    }
}

// The reason for a failed call in `text`: the library's own, or the
// socket's error number when the connection broke under it.
void reason(int error, char *text, int size) {
    unsigned long queued = ERR_peek_last_error();
    if (queued != 0) {
        const char *why = ERR_reason_error_string(queued);
        if (why != nullptr)
            snprintf(text, (size_t)size, "%s", why);
        else
            ERR_error_string_n(queued, text, (size_t)size);
    } else if (error == SSL_ERROR_SYSCALL && errno != 0) {
        snprintf(text, (size_t)size, "socket error %d", wsaerror(errno));
    } else {
        snprintf(text, (size_t)size, "the server closed the connection");
    }
}

int fail(int result, const char *why, char *text, int size) {
    if (why != nullptr) snprintf(text, (size_t)size, "%s", why);
    release();
    return result;
}

} // namespace

int tlsstart(winsock::SOCKET s, const char *host, char *text, int size) {
    if (size > 0) text[0] = 0;
    if (active) {
        snprintf(text, (size_t)size, "another TLS session is open");
        return tlshandshakefailed;
    }
    int fd = winsock::descriptor(s);
    if (fd < 0) {
        snprintf(text, (size_t)size, "not a socket");
        return tlshandshakefailed;
    }
    ERR_clear_error();
    active = true;
    current.s = s;
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, &current.pipeaction);

    current.context = SSL_CTX_new(TLS_client_method());
    if (current.context == nullptr) {
        reason(SSL_ERROR_SSL, text, size);
        return fail(tlshandshakefailed, nullptr, text, size);
    }
    SSL_CTX_set_min_proto_version(current.context, TLS1_2_VERSION);
    // TLS 1.3's suites in the order browsers offer them: AES-128-GCM first,
    // strong enough and the cheapest to encrypt and, for the server, to
    // decrypt (OpenSSL's own order starts with AES-256).
    SSL_CTX_set_ciphersuites(current.context,
                             "TLS_AES_128_GCM_SHA256:TLS_AES_256_GCM_SHA384:"
                             "TLS_CHACHA20_POLY1305_SHA256");
    SSL_CTX_set_verify(current.context, SSL_VERIFY_PEER, nullptr);
    if (SSL_CTX_set_default_verify_paths(current.context) != 1)
        return fail(tlsuntrusted, "the system's trust store cannot be read", text, size);
    SSL_CTX_set_options(current.context, SSL_OP_IGNORE_UNEXPECTED_EOF);
#ifdef SSL_OP_ENABLE_KTLS
    // Taken where the kernel has it for the cipher agreed; ignored elsewhere.
    SSL_CTX_set_options(current.context, SSL_OP_ENABLE_KTLS);
#endif

    current.ssl = SSL_new(current.context);
    if (current.ssl == nullptr || SSL_set_fd(current.ssl, fd) != 1) {
        reason(SSL_ERROR_SSL, text, size);
        return fail(tlshandshakefailed, nullptr, text, size);
    }
    // An address is checked against the certificate's addresses and is not
    // sent as a name: SNI carries host names only.
    in_addr address;
    bool named = inet_pton(AF_INET, host, &address) != 1;
    int set = named ? SSL_set_tlsext_host_name(current.ssl, host) == 1 &&
                          SSL_set1_host(current.ssl, host) == 1
                    : X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(current.ssl), host) == 1;
    if (!set) {
        reason(SSL_ERROR_SSL, text, size);
        return fail(tlshandshakefailed, nullptr, text, size);
    }

    for (;;) {
        errno = 0;
        int r = SSL_connect(current.ssl);
        if (r == 1) break;
        int error = SSL_get_error(current.ssl, r);
        if (error == SSL_ERROR_SYSCALL && errno == EINTR) continue;
        long result = SSL_get_verify_result(current.ssl);
        if (result != X509_V_OK)
            return fail(verdict(result), X509_verify_cert_error_string(result), text, size);
        reason(error, text, size);
        return fail(tlshandshakefailed, nullptr, text, size);
    }
    // SSL_VERIFY_PEER ends a handshake whose verification failed; this holds
    // the door shut should a server get through without a certificate.
    X509 *certificate = SSL_get0_peer_certificate(current.ssl);
    long result = SSL_get_verify_result(current.ssl);
    if (certificate == nullptr || result != X509_V_OK)
        return fail(certificate == nullptr ? tlsrejected : verdict(result),
                    certificate == nullptr ? "the server sent no certificate"
                                           : X509_verify_cert_error_string(result),
                    text, size);
    snprintf(text, (size_t)size, "%s", SSL_get_version(current.ssl));
    current.route = {s, sendpiece};
    winsock::tlsbulkroute = &current.route;
    return tlsok;
}

// ---- tlssend, tlsrecv -------------------------------------------------------------

int tlssend(winsock::SOCKET s, const char *buffer, int length, int flags) {
    session *t = sessionof(s);
    if (t == nullptr) return winsock::send(s, buffer, length, flags);
    if (length < 0) {
        winsock::failwith(WSAEINVAL);
        return SOCKET_ERROR;
    }
    // A blocking SSL_write takes all of it, as a blocking WinSock send does.
    for (;;) {
        ERR_clear_error();
        errno = 0;
        size_t written = 0;
        if (SSL_write_ex(t->ssl, buffer, (size_t)length, &written) == 1) return (int)written;
        int error = SSL_get_error(t->ssl, 0);
        if (error == SSL_ERROR_SYSCALL && errno == EINTR) continue;
        winsock::failwith(failure(error));
        return SOCKET_ERROR;
    }
}

int tlsrecv(winsock::SOCKET s, char *buffer, int length, int flags) {
    session *t = sessionof(s);
    if (t == nullptr) return winsock::recv(s, buffer, length, flags);
    if (length < 0) {
        winsock::failwith(WSAEINVAL);
        return SOCKET_ERROR;
    }
    if (length == 0) return 0;
    for (;;) {
        ERR_clear_error();
        errno = 0;
        size_t got = 0;
        if (SSL_read_ex(t->ssl, buffer, (size_t)length, &got) == 1) return (int)got;
        int error = SSL_get_error(t->ssl, 0);
        if (error == SSL_ERROR_ZERO_RETURN) return 0;
        if (error == SSL_ERROR_SYSCALL && errno == EINTR) continue;
        winsock::failwith(failure(error));
        return SOCKET_ERROR;
    }
}

void tlsfinish(winsock::SOCKET s) {
    if (sessionof(s) != nullptr) release();
}
