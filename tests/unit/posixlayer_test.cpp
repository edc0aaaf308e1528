// The POSIX layer's own parts: its maps from errno to the Win32 numbers of
// GetLastError (with the text a program prints for each) and to the WinSock
// numbers of WSAGetLastError, one row per mapping, the numbers as Windows has
// them; and its table of system calls, which a test may change.
#include "common/texts.h"
#include "port/posix/handle.h"
#include "port/posix/syscalls.h"
#include "port/win32.h"
// The system's socket names are in sight here (syscalls.h): the layer's
// WinSock calls are named by their namespace, as in the layer itself.
#define PORT_WINSOCK_IMPLEMENTATION
#include "port/winsock.h"
#include "tests/support/faultplan.h"
#include "tests/support/httppeer.h"
#include "tests/support/tempdir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <netdb.h>
#include <string>

namespace {

// What the customer bit makes of an errno without a counterpart.
constexpr unsigned unmapped(int err) {
    return 0x20000000u + (unsigned)err;
}

std::string textof(DWORD code) {
    char text[70];
    errtext(code, text, sizeof text);
    return text;
}

} // namespace

TEST(ErrorMaps, ErrnoToWin32) {
    tempdir dir;
    writefile(dir.file("file"), "");
    struct row {
        int err;
        std::string path; // for ENOENT: the name that was not found
        DWORD code;
        std::string text; // of a number in the table of texts
    };
    const row rows[] = {
        {0, "", 0, ""},
        {ENOENT, dir.file("missing"), 2, "File not found"},
        {ENOENT, "missing", 2, "File not found"},  // in the current folder
        {ENOENT, "/missing", 2, "File not found"}, // in the root
        {ENOENT, dir.file("nofolder/missing"), 3, "Path not found"},
        {ENOENT, dir.file("file/below"), 3, "Path not found"}, // a file on the way
        {ENOENT, "", 3, "Path not found"},
        {ENOTDIR, "", 3, "Path not found"},
        {EACCES, "", 5, "Access denied"},
        {EPERM, "", 5, "Access denied"},
        {EISDIR, "", 5, "Access denied"},
        {EMFILE, "", 4, "Too many open files"},
        {ENFILE, "", 4, "Too many open files"},
        {ENOMEM, "", 8, "Not enough memory"},
        {EROFS, "", 19, "Device is write-protected"},
        {EEXIST, "", 80, "File exists"},
        {ENOSPC, "", 112, "Disk is full (112)"},
        {EBUSY, "", 170, "Busy - resource is in use"},
        {EBADF, "", 6, ""},
        {EINVAL, "", 87, ""},
        {EIO, "", unmapped(EIO), ""},
        {EDQUOT, "", unmapped(EDQUOT), ""},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(std::to_string(r.err) + " " + r.path);
        const char *path = r.err == ENOENT ? r.path.c_str() : nullptr;
        EXPECT_EQ(win32error(r.err, path), r.code);
        if (!r.text.empty()) {
            EXPECT_EQ(textof(r.code), r.text);
        }
    }
    // Without a name ENOENT is a missing file.
    EXPECT_EQ(win32error(ENOENT), 2u);
}

TEST(ErrorMaps, ErrnoToWinSock) {
    struct row {
        int err;
        int code;
    };
    const row rows[] = {
        {0, 0},
        {EINTR, 10004},
        {EBADF, 10038},
        {ENOTSOCK, 10038},
        {EACCES, 10013},
        {EPERM, 10013},
        {EFAULT, 10014},
        {EINVAL, 10022},
        {EMFILE, 10024},
        {ENFILE, 10024},
        {EAGAIN, 10035},
        {EINPROGRESS, 10036},
        {EALREADY, 10037},
        {EMSGSIZE, 10040},
        {EPROTONOSUPPORT, 10043},
        {EAFNOSUPPORT, 10047},
        {EADDRINUSE, 10048},
        {EADDRNOTAVAIL, 10049},
        {ENETDOWN, 10050},
        {ENETUNREACH, 10051},
        {ENETRESET, 10052},
        {ECONNABORTED, 10053},
        {ECONNRESET, 10054},
        {EPIPE, 10054}, // a send after the peer's reset
        {ENOBUFS, 10055},
        {ENOMEM, 10055},
        {EISCONN, 10056},
        {ENOTCONN, 10057},
        {ESHUTDOWN, 10058},
        {ETIMEDOUT, 10060},
        {ECONNREFUSED, 10061},
        {EHOSTDOWN, 10064},
        {EHOSTUNREACH, 10065},
        {EIO, (int)unmapped(EIO)},
    };
    for (const row &r : rows)
        EXPECT_EQ(wsaerror(r.err), r.code) << r.err;

    // A failed name lookup: its own numbers, or errno's behind NETDB_INTERNAL.
    const row lookups[] = {
        {HOST_NOT_FOUND, 11001},
        {TRY_AGAIN, 11002},
        {NO_RECOVERY, 11003},
        {NO_DATA, 11004},
        {NETDB_INTERNAL, 10055}, // with ENOMEM
    };
    for (const row &r : lookups)
        EXPECT_EQ(hosterror(r.err, ENOMEM), r.code) << r.err;
}

// A signal that ends connect(2) with EINTR leaves the connection being made:
// the blocking WinSock connect returns with its outcome all the same.
TEST(SyscallTable, InterruptedConnectWaitsForItsOutcome) {
    struct replaced {
        decltype(syscalls.connect) saved = syscalls.connect;
        ~replaced() { syscalls.connect = saved; }
    } restore;
    syscalls.connect = [](int fd, const struct sockaddr *address, socklen_t length) {
        if (::connect(fd, address, length) == 0) errno = EINTR;
        return -1;
    };
    httppeer peer({"HTTP/1.0 201 Created\r\n"});
    using namespace winsock;
    WSADATA data;
    ASSERT_EQ(WSAStartup(0x0101, &data), 0);
    SOCKET s = winsock::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_NE(s, INVALID_SOCKET);
    winsock::sockaddr_in to = {};
    to.sin_family = AF_INET;
    to.sin_port = (winsock::htons)((unsigned short)peer.port()); // glibc may make htons a macro
    to.sin_addr.s_addr = winsock::inet_addr("127.0.0.1");
    EXPECT_EQ(winsock::connect(s, (const winsock::sockaddr *)&to, (int)sizeof to), 0);
    const char request[] = "PUT /x HTTP/1.0\r\n\r\n";
    EXPECT_EQ(winsock::send(s, request, (int)strlen(request), 0), (int)strlen(request));
    char answer[64] = {};
    EXPECT_GT(winsock::recv(s, answer, sizeof answer - 1, 0), 0);
    EXPECT_STREQ(answer, "HTTP/1.0 201 Created\r\n");
    EXPECT_EQ(peer.request(), request);
    winsock::closesocket(s);
    WSACleanup();
}

// When the share locks themselves fail. A file system that holds no locks
// (ENOLCK, EOPNOTSUPP) gets opens without share checks; any other failure of
// a lock call fails the open with its number; the read-only open that denies
// reading and cannot reopen the file for writing holds a reader's lock only.
TEST(SyscallTable, ShareLockFailures) {
    tempdir dir;
    const std::string name = dir.file("f");
    writefile(name, "data");
    auto open = [&](DWORD access, DWORD share) {
        return CreateFileA(name.c_str(), access, share, nullptr, OPEN_EXISTING, 0, nullptr);
    };
    const DWORD rw = GENERIC_READ | GENERIC_WRITE;
    struct row {
        const char *plan;          // faults for the first open
        DWORD access, share;       // of the first open
        DWORD error;               // its error, or 0 when it opens
        bool secondopens;          // a second open R/share R beside it
    };
    const row rows[] = {
        {"", rw, 0, 0, false}, // no faults: the exclusive open keeps the second out
        {"fcntl 1 ENOLCK", rw, 0, 0, true},
        {"fcntl 1 EOPNOTSUPP", rw, 0, 0, true},
        {"fcntl 1 EIO", rw, 0, win32error(EIO), true},
        {"", GENERIC_READ, 0, 0, false}, // read-only, deny reading: reopened for writing
        {"open 2 EACCES", GENERIC_READ, 0, 0, true}, // no reopen: a reader's lock
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.plan);
        HANDLE first;
        {
            faultplan plan(r.plan);
            first = open(r.access, r.share);
        }
        if (r.error != 0) {
            EXPECT_EQ(first, INVALID_HANDLE_VALUE);
            EXPECT_EQ(GetLastError(), r.error);
        } else {
            EXPECT_NE(first, INVALID_HANDLE_VALUE) << GetLastError();
        }
        HANDLE second = open(GENERIC_READ, FILE_SHARE_READ);
        EXPECT_EQ(second != INVALID_HANDLE_VALUE, r.secondopens);
        if (!r.secondopens) {
            EXPECT_EQ(GetLastError(), (DWORD)ERROR_SHARING_VIOLATION);
        }
        CloseHandle(second);
        CloseHandle(first);
    }
}

// A refused lock whose owner cannot be asked is a failure, not a sharing
// violation.
TEST(SyscallTable, RefusedLockThatCannotBeAskedAbout) {
    tempdir dir;
    const std::string name = dir.file("f");
    writefile(name, "data");
    HANDLE first = CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                               OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(first, INVALID_HANDLE_VALUE);
    {
        faultplan plan("fcntl 2 EIO"); // the lock refused, then F_OFD_GETLK
        EXPECT_EQ(CreateFileA(name.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, 0, nullptr),
                  INVALID_HANDLE_VALUE);
        EXPECT_EQ(GetLastError(), win32error(EIO));
    }
    CloseHandle(first);
}
