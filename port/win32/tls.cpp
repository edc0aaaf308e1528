// TLS on Windows: the calls of port/tls.h on Schannel, through SSPI
// (secur32) and the certificate functions of crypt32, both Windows' own.
//
// Map of this file:
//   the session      one Schannel context on a socket, found by the socket,
//                    with its fixed buffers
//   handshake        InitializeSecurityContext until the context stands
//   verification     the server's chain against the system's store, the name
//   tlsstart         credentials, handshake, version, verification
//   tlssend, tlsrecv EncryptMessage and DecryptMessage over send and recv
//
// Quirks handled here, each where it happens:
//   - Schannel would verify the certificate itself, but could not say why it
//     refused one: verification is asked for by hand
//     (SCH_CRED_MANUAL_CRED_VALIDATION) and done with the chain functions.
//   - Wine's CertVerifyCertificateChainPolicy passes a chain that reaches no
//     trusted root (a partial chain): the chain's own error bits are checked
//     first.
//   - Wine takes SCH_CREDENTIALS but not its list of disabled protocols: the
//     version the handshake settled on is checked afterwards.
//   - Under TLS 1.3 the server may send handshake messages after the
//     handshake (session tickets); DecryptMessage then asks, with
//     SEC_I_RENEGOTIATE, that they go through InitializeSecurityContext.
#define SECURITY_WIN32
#define SCHANNEL_USE_BLACKLISTS // SCH_CREDENTIALS and TLS_PARAMETERS

#include "port/tls.h"

#include <winternl.h> // UNICODE_STRING, for TLS_PARAMETERS
#include <wincrypt.h>
#include <security.h>
#include <schannel.h>

#include <cstdio>
#include <cstring>

namespace {

// ---- the session --------------------------------------------------------------

// A TLS record holds at most 16384 bytes of data; what Schannel adds around
// it (header, padding, tag) stays far below the rest of these buffers.
constexpr int recordsize = 16384 + 2048;
constexpr int hostsize = 1024;

struct session {
    SOCKET s;
    CredHandle credentials;
    CtxtHandle context;
    bool havecredentials, havecontext;
    char host[hostsize]; // the server's name, for a handshake after the handshake
    SecPkgContext_StreamSizes sizes;
    char incoming[2 * recordsize]; // received and not yet decrypted
    int incominglength;
    char plain[recordsize]; // decrypted and not yet taken
    int plainstart, plainlength;
    char outgoing[recordsize];
    bool ended; // the server's closing message, or the end of the connection
};

session current;
bool active = false;

session *sessionof(SOCKET s) {
    return active && current.s == s ? &current : nullptr;
}

void release() {
    if (current.havecontext) DeleteSecurityContext(&current.context);
    if (current.havecredentials) FreeCredentialsHandle(&current.credentials);
    current.havecontext = current.havecredentials = false;
    active = false;
}

// The system's text for a status or error code, with the code.
void codetext(long code, char *text, int size) {
    char message[256] = "";
    DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                  nullptr, (DWORD)code, 0, message, sizeof message, nullptr);
    while (length > 0 && (message[length - 1] == '\n' || message[length - 1] == '\r' ||
                          message[length - 1] == ' ' || message[length - 1] == '.'))
        message[--length] = 0;
    if (length > 0)
        snprintf(text, (size_t)size, "%s (0x%08lX)", message, (unsigned long)code);
    else
        snprintf(text, (size_t)size, "0x%08lX", (unsigned long)code);
}

// Sends all of `length` bytes, as a blocking send does.
bool sendall(SOCKET s, const char *data, int length) {
    while (length > 0) {
        int sent = send(s, data, length, 0);
        if (sent <= 0) return false;
        data += sent;
        length -= sent;
    }
    return true;
}

// ---- handshake --------------------------------------------------------------------

// Runs InitializeSecurityContext on what has come in, sending what it
// answers, until the context stands: the handshake (`first`: a new context),
// or the messages the server sends after it. Data that follows the
// handshake stays in `incoming`. Returns false with the reason in `text`.
bool handshake(session *t, bool first, char *text, int size) {
    const DWORD wanted = ISC_REQ_SEQUENCE_DETECT | ISC_REQ_REPLAY_DETECT |
                         ISC_REQ_CONFIDENTIALITY | ISC_REQ_ALLOCATE_MEMORY | ISC_REQ_STREAM |
                         ISC_REQ_EXTENDED_ERROR;
    bool needmore = !first && t->incominglength == 0;
    for (;;) {
        if (needmore) {
            if (t->incominglength == (int)sizeof t->incoming) {
                snprintf(text, (size_t)size, "a handshake message larger than %d bytes",
                         (int)sizeof t->incoming);
                return false;
            }
            int got = recv(t->s, t->incoming + t->incominglength,
                           (int)sizeof t->incoming - t->incominglength, 0);
            if (got < 0) {
                snprintf(text, (size_t)size, "socket error %d", WSAGetLastError());
                return false;
            }
            if (got == 0) {
                snprintf(text, (size_t)size, "the server closed the connection");
                return false;
            }
            t->incominglength += got;
        }
        SecBuffer in[2] = {{(unsigned long)t->incominglength, SECBUFFER_TOKEN, t->incoming},
                           {0, SECBUFFER_EMPTY, nullptr}};
        SecBufferDesc indesc = {SECBUFFER_VERSION, 2, in};
        SecBuffer out[1] = {{0, SECBUFFER_TOKEN, nullptr}};
        SecBufferDesc outdesc = {SECBUFFER_VERSION, 1, out};
        DWORD granted = 0;
        SECURITY_STATUS status = InitializeSecurityContextA(
            &t->credentials, first ? nullptr : &t->context, t->host, wanted, 0, 0,
            first ? nullptr : &indesc, 0, first ? &t->context : nullptr, &outdesc, &granted,
            nullptr);
        if (first && (status == SEC_I_CONTINUE_NEEDED || status == SEC_E_OK))
            t->havecontext = true;
        first = false;
        if (out[0].cbBuffer > 0 && out[0].pvBuffer != nullptr) {
            bool sent = sendall(t->s, (const char *)out[0].pvBuffer, (int)out[0].cbBuffer);
            FreeContextBuffer(out[0].pvBuffer);
            if (!sent) {
                snprintf(text, (size_t)size, "socket error %d", WSAGetLastError());
                return false;
            }
        }
        if (status == SEC_E_INCOMPLETE_MESSAGE) {
            needmore = true;
            continue;
        }
        // The server asks for a certificate of ours: there is none to give,
        // and the handshake goes on without.
        if (status == SEC_I_INCOMPLETE_CREDENTIALS) {
            needmore = false;
            continue;
        }
        if (status != SEC_E_OK && status != SEC_I_CONTINUE_NEEDED) {
            codetext(status, text, size);
            return false;
        }
        // Keep what Schannel did not take: the next message, or data.
        if (in[1].BufferType == SECBUFFER_EXTRA && in[1].cbBuffer > 0) {
            memmove(t->incoming, t->incoming + t->incominglength - in[1].cbBuffer,
                    in[1].cbBuffer);
            t->incominglength = (int)in[1].cbBuffer;
        } else {
            t->incominglength = 0;
        }
        if (status == SEC_E_OK) return true;
        needmore = t->incominglength == 0;
    }
}

// ---- verification -----------------------------------------------------------------

// The verdict on a verification error code.
int verdict(long code) {
    switch (code) {
    case CERT_E_UNTRUSTEDROOT:
    case CERT_E_CHAINING:
    case CERT_E_UNTRUSTEDTESTROOT: return tlsuntrusted;
    case CERT_E_CN_NO_MATCH: return tlsnamemismatch;
    case CERT_E_EXPIRED:
    case CERT_E_VALIDITYPERIODNESTING: return tlsexpired;
    default: return tlsrejected;
    }
}

// The error code for a chain's error bits, the weightiest first.
long chaincode(DWORD bits) {
    if (bits & (CERT_TRUST_IS_UNTRUSTED_ROOT | CERT_TRUST_IS_PARTIAL_CHAIN |
                CERT_TRUST_IS_CYCLIC))
        return bits & CERT_TRUST_IS_UNTRUSTED_ROOT ? CERT_E_UNTRUSTEDROOT : CERT_E_CHAINING;
    if (bits & CERT_TRUST_IS_NOT_SIGNATURE_VALID) return TRUST_E_CERT_SIGNATURE;
    if (bits & CERT_TRUST_IS_NOT_TIME_VALID) return CERT_E_EXPIRED;
    if (bits & CERT_TRUST_IS_REVOKED) return CRYPT_E_REVOKED;
    if (bits & CERT_TRUST_IS_NOT_VALID_FOR_USAGE) return CERT_E_WRONG_USAGE;
    return TRUST_E_FAIL;
}

// Checks the server's certificate: a chain to a root in the system's store,
// for server use, and the name. Returns tlsok or the verdict, with the
// reason in `text`.
int verify(session *t, char *text, int size) {
    PCCERT_CONTEXT certificate = nullptr;
    SECURITY_STATUS status =
        QueryContextAttributesA(&t->context, SECPKG_ATTR_REMOTE_CERT_CONTEXT, &certificate);
    if (status != SEC_E_OK || certificate == nullptr) {
        snprintf(text, (size_t)size, "the server sent no certificate");
        return tlsrejected;
    }
    LPSTR serverauth = (LPSTR)szOID_PKIX_KP_SERVER_AUTH;
    CERT_CHAIN_PARA chainpara = {};
    chainpara.cbSize = sizeof chainpara;
    chainpara.RequestedUsage.dwType = USAGE_MATCH_TYPE_AND;
    chainpara.RequestedUsage.Usage.cUsageIdentifier = 1;
    chainpara.RequestedUsage.Usage.rgpszUsageIdentifier = &serverauth;
    PCCERT_CHAIN_CONTEXT chain = nullptr;
    // The certificates the server sent along are in the certificate's store.
    if (!CertGetCertificateChain(nullptr, certificate, nullptr, certificate->hCertStore,
                                 &chainpara, 0, nullptr, &chain)) {
        codetext((long)GetLastError(), text, size);
        CertFreeCertificateContext(certificate);
        return tlsrejected;
    }
    long code = 0;
    if (chain->TrustStatus.dwErrorStatus != CERT_TRUST_NO_ERROR) {
        code = chaincode(chain->TrustStatus.dwErrorStatus);
    } else {
        wchar_t name[hostsize];
        if (MultiByteToWideChar(CP_ACP, 0, t->host, -1, name, hostsize) == 0) name[0] = 0;
        SSL_EXTRA_CERT_CHAIN_POLICY_PARA sslpara = {};
        sslpara.cbSize = sizeof sslpara;
        sslpara.dwAuthType = AUTHTYPE_SERVER;
        sslpara.pwszServerName = name;
        CERT_CHAIN_POLICY_PARA policypara = {};
        policypara.cbSize = sizeof policypara;
        policypara.pvExtraPolicyPara = &sslpara;
        CERT_CHAIN_POLICY_STATUS policy = {};
        policy.cbSize = sizeof policy;
        if (!CertVerifyCertificateChainPolicy(CERT_CHAIN_POLICY_SSL, chain, &policypara, &policy))
            code = (long)GetLastError();
        else
            code = (long)policy.dwError;
    }
    CertFreeCertificateChain(chain);
    CertFreeCertificateContext(certificate);
    if (code == 0) return tlsok;
    codetext(code, text, size);
    return verdict(code);
}

int fail(int result) {
    release();
    return result;
}

} // namespace

// ---- tlsstart -------------------------------------------------------------------

int tlsstart(SOCKET s, const char *host, char *text, int size) {
    if (size > 0) text[0] = 0;
    if (active) {
        snprintf(text, (size_t)size, "another TLS session is open");
        return tlshandshakefailed;
    }
    if (strlen(host) >= sizeof current.host) {
        snprintf(text, (size_t)size, "server name too long");
        return tlshandshakefailed;
    }
    current = session{};
    current.s = s;
    strcpy(current.host, host);
    active = true;

    // TLS 1.2 and 1.3 only: every other protocol is disabled.
    TLS_PARAMETERS parameters = {};
    parameters.grbitDisabledProtocols = ~(DWORD)(SP_PROT_TLS1_2_CLIENT | SP_PROT_TLS1_3_CLIENT);
    SCH_CREDENTIALS credentials = {};
    credentials.dwVersion = SCH_CREDENTIALS_VERSION;
    credentials.dwFlags =
        SCH_CRED_MANUAL_CRED_VALIDATION | SCH_CRED_NO_DEFAULT_CREDS | SCH_USE_STRONG_CRYPTO;
    credentials.cTlsParameters = 1;
    credentials.pTlsParameters = &parameters;
    SECURITY_STATUS status =
        AcquireCredentialsHandleA(nullptr, (LPSTR)UNISP_NAME_A, SECPKG_CRED_OUTBOUND, nullptr,
                                  &credentials, nullptr, nullptr, &current.credentials, nullptr);
    if (status != SEC_E_OK) {
        codetext(status, text, size);
        return fail(tlshandshakefailed);
    }
    current.havecredentials = true;
    if (!handshake(&current, true, text, size)) return fail(tlshandshakefailed);

    SecPkgContext_ConnectionInfo connection = {};
    status = QueryContextAttributesA(&current.context, SECPKG_ATTR_CONNECTION_INFO, &connection);
    if (status != SEC_E_OK) {
        codetext(status, text, size);
        return fail(tlshandshakefailed);
    }
    const char *version = connection.dwProtocol & SP_PROT_TLS1_3_CLIENT   ? "TLSv1.3"
                          : connection.dwProtocol & SP_PROT_TLS1_2_CLIENT ? "TLSv1.2"
                                                                          : nullptr;
    if (version == nullptr) {
        snprintf(text, (size_t)size, "the server offers no TLS 1.2 or later (protocol 0x%lX)",
                 (unsigned long)connection.dwProtocol);
        return fail(tlshandshakefailed);
    }
    status = QueryContextAttributesA(&current.context, SECPKG_ATTR_STREAM_SIZES, &current.sizes);
    if (status != SEC_E_OK) {
        codetext(status, text, size);
        return fail(tlshandshakefailed);
    }
    if (current.sizes.cbHeader + current.sizes.cbMaximumMessage + current.sizes.cbTrailer >
        (unsigned long)recordsize) {
        snprintf(text, (size_t)size, "TLS records of %lu bytes",
                 (unsigned long)current.sizes.cbMaximumMessage);
        return fail(tlshandshakefailed);
    }
    int verified = verify(&current, text, size);
    if (verified != tlsok) return fail(verified);
    snprintf(text, (size_t)size, "%s", version);
    return tlsok;
}

// ---- tlssend, tlsrecv -------------------------------------------------------------

int tlssend(SOCKET s, const char *buffer, int length, int flags) {
    session *t = sessionof(s);
    if (t == nullptr) return send(s, buffer, length, flags);
    if (length < 0) {
        WSASetLastError(WSAEINVAL);
        return SOCKET_ERROR;
    }
    // One record per piece: header, data and trailer in `outgoing`.
    const SecPkgContext_StreamSizes &sizes = t->sizes;
    for (int done = 0; done < length;) {
        int piece = length - done;
        if (piece > (int)sizes.cbMaximumMessage) piece = (int)sizes.cbMaximumMessage;
        char *data = t->outgoing + sizes.cbHeader;
        memcpy(data, buffer + done, (size_t)piece);
        SecBuffer parts[4] = {{sizes.cbHeader, SECBUFFER_STREAM_HEADER, t->outgoing},
                              {(unsigned long)piece, SECBUFFER_DATA, data},
                              {sizes.cbTrailer, SECBUFFER_STREAM_TRAILER, data + piece},
                              {0, SECBUFFER_EMPTY, nullptr}};
        SecBufferDesc desc = {SECBUFFER_VERSION, 4, parts};
        if (EncryptMessage(&t->context, 0, &desc, 0) != SEC_E_OK) {
            WSASetLastError(WSAECONNABORTED);
            return SOCKET_ERROR;
        }
        // The parts stay where they are; the trailer may come out shorter
        // than the room left for it.
        int record = (int)(parts[0].cbBuffer + parts[1].cbBuffer + parts[2].cbBuffer);
        if (!sendall(s, t->outgoing, record)) return SOCKET_ERROR;
        done += piece;
    }
    return length;
}

int tlsrecv(SOCKET s, char *buffer, int length, int flags) {
    session *t = sessionof(s);
    if (t == nullptr) return recv(s, buffer, length, flags);
    if (length < 0) {
        WSASetLastError(WSAEINVAL);
        return SOCKET_ERROR;
    }
    for (;;) {
        if (t->plainlength > 0 || length == 0) {
            int n = length < t->plainlength ? length : t->plainlength;
            memcpy(buffer, t->plain + t->plainstart, (size_t)n);
            t->plainstart += n;
            t->plainlength -= n;
            return n;
        }
        if (t->ended) return 0;
        if (t->incominglength > 0) {
            SecBuffer parts[4] = {{(unsigned long)t->incominglength, SECBUFFER_DATA, t->incoming},
                                  {0, SECBUFFER_EMPTY, nullptr},
                                  {0, SECBUFFER_EMPTY, nullptr},
                                  {0, SECBUFFER_EMPTY, nullptr}};
            SecBufferDesc desc = {SECBUFFER_VERSION, 4, parts};
            SECURITY_STATUS status = DecryptMessage(&t->context, &desc, 0, nullptr);
            if (status == SEC_E_OK || status == SEC_I_RENEGOTIATE ||
                status == SEC_I_CONTEXT_EXPIRED) {
                // The data is decrypted in place: copy it out before the
                // rest of what came in moves up.
                const SecBuffer *extra = nullptr;
                for (const SecBuffer &part : parts) {
                    if (part.BufferType == SECBUFFER_DATA && part.cbBuffer > 0) {
                        // No record holds more than `plain` does.
                        if (part.cbBuffer > sizeof t->plain) {
                            WSASetLastError(WSAECONNABORTED);
                            return SOCKET_ERROR;
                        }
                        memcpy(t->plain, part.pvBuffer, part.cbBuffer);
                        t->plainstart = 0;
                        t->plainlength = (int)part.cbBuffer;
                    }
                    if (part.BufferType == SECBUFFER_EXTRA && part.cbBuffer > 0) extra = &part;
                }
                if (extra != nullptr) {
                    memmove(t->incoming, t->incoming + t->incominglength - extra->cbBuffer,
                            extra->cbBuffer);
                    t->incominglength = (int)extra->cbBuffer;
                } else {
                    t->incominglength = 0;
                }
                if (status == SEC_I_CONTEXT_EXPIRED) t->ended = true;
                char why[256];
                if (status == SEC_I_RENEGOTIATE && !handshake(t, false, why, sizeof why)) {
                    WSASetLastError(WSAECONNABORTED);
                    return SOCKET_ERROR;
                }
                continue;
            }
            if (status != SEC_E_INCOMPLETE_MESSAGE) {
                WSASetLastError(WSAECONNABORTED);
                return SOCKET_ERROR;
            }
            if (t->incominglength == (int)sizeof t->incoming) {
                WSASetLastError(WSAECONNABORTED);
                return SOCKET_ERROR;
            }
        }
        int got = recv(s, t->incoming + t->incominglength,
                       (int)sizeof t->incoming - t->incominglength, 0);
        if (got < 0) return SOCKET_ERROR;
        if (got == 0) {
            // Closed without TLS's closing message: for an HTTP/1.0 answer
            // the close is the end, as on a plain socket.
            t->ended = true;
            continue;
        }
        t->incominglength += got;
    }
}

void tlsfinish(SOCKET s) {
    if (sessionof(s) != nullptr) release();
}
