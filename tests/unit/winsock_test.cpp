// The WinSock calls of the platform layer: start-up, addresses, WinSock error
// numbers, a send that never raises SIGPIPE, and the bulk send of a file.
#include "port/bulksend.h"
#include "port/winsock.h"
#include "tests/support/httppeer.h"
#include "tests/support/run.h"
#include "tests/support/tempdir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

sockaddr_in loopback(int port) {
    sockaddr_in a;
    memset(&a, 0, sizeof a);
    a.sin_family = AF_INET;
    a.sin_port = htons((unsigned short)port);
    a.sin_addr.s_addr = inet_addr("127.0.0.1");
    return a;
}

// Gives a connected socket or INVALID_SOCKET. If connect fails, the socket is closed first, so no
// handle is left behind.
SOCKET connectto(int port) {
    SOCKET s = socket(AF_INET, SOCK_STREAM, 0);
    if (s == INVALID_SOCKET) return s;
    sockaddr_in a = loopback(port);
    if (connect(s, (const sockaddr *)&a, (int)sizeof a) != 0) {
        closesocket(s);
        return INVALID_SOCKET;
    }
    return s;
}

} // namespace

// The requested WORD carries the major version in its low byte. A request for 3.3 (0x0303) gets
// the highest version on offer, 2.2, while 0.0 is refused with WSAVERNOTSUPPORTED.
TEST(PortWinsock, StartupVersions) {
    struct row {
        WORD requested;
        int rc;
        WORD version;
    };
    const row rows[] = {
        {0x0101, 0, 0x0101},
        {0x0001, 0, 0x0001},
        {0x0202, 0, 0x0202},
        {0x0303, 0, 0x0202},
        {0x0000, WSAVERNOTSUPPORTED, 0},
    };
    for (const row &r : rows) {
        WSADATA data;
        EXPECT_EQ(WSAStartup(r.requested, &data), r.rc) << r.requested;
        // A start-up that failed is not paired with a WSACleanup.
        if (r.rc != 0) continue;
        EXPECT_EQ(data.wVersion, r.version) << r.requested;
        EXPECT_EQ(data.wHighVersion, 0x0202) << r.requested;
        // Each successful start-up is undone before the next row. This keeps the library's
        // start-up count balanced for this row and for the tests that follow.
        EXPECT_EQ(WSACleanup(), 0);
    }
}

// This test only holds if no earlier start-up is still outstanding. Without one, socket and
// WSACleanup both fail with WSANOTINITIALISED.
TEST(PortWinsock, CallsNeedTheLibraryStarted) {
    EXPECT_EQ(socket(AF_INET, SOCK_STREAM, 0), INVALID_SOCKET);
    EXPECT_EQ(WSAGetLastError(), WSANOTINITIALISED);
    EXPECT_EQ(WSACleanup(), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSANOTINITIALISED);
}

TEST(PortWinsock, Addresses) {
    struct row {
        const char *text;
        uint32_t address; // network byte order
    };
    const uint8_t bytes[4] = {192, 168, 1, 20};
    uint32_t expected;
    memcpy(&expected, bytes, 4);
    const row rows[] = {
        {"192.168.1.20", expected}, {"255.255.255.255", INADDR_NONE},
        {"300.1.1.1", INADDR_NONE}, {"host.example", INADDR_NONE},
        {"", INADDR_NONE},
    };
    for (const row &r : rows)
        EXPECT_EQ(inet_addr(r.text), r.address) << r.text;

    // inet_ntoa and htons are used before any start-up. htons puts the high byte first in memory,
    // so 0x1234 is stored as 12 34.
    in_addr a;
    a.s_addr = expected;
    EXPECT_STREQ(inet_ntoa(a), "192.168.1.20");
    uint16_t port = htons(0x1234);
    EXPECT_EQ(memcmp(&port, "\x12\x34", 2), 0);

    WSADATA data;
    ASSERT_EQ(WSAStartup(0x0101, &data), 0);
    hostent *entry = gethostbyname("localhost");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->h_addrtype, AF_INET);
    EXPECT_EQ(entry->h_length, 4);
    ASSERT_NE(entry->h_addr_list[0], nullptr);
    EXPECT_EQ(memcmp(entry->h_addr_list[0], "\x7f\0\0\x01", 4), 0);
    WSACleanup();
}

TEST(PortWinsock, ExchangeAndErrorNumbers) {
    WSADATA data;
    ASSERT_EQ(WSAStartup(0x0101, &data), 0);

    // A whole exchange: the peer answers once the announced bytes are in.
    {
        // The peer sends its one answer once the request is in, then closes. The 7-byte buffer
        // spreads the answer over several recv calls, and the loop stops when recv returns 0.
        httppeer peer({"HTTP/1.0 200 OK\r\n\r\n"});
        SOCKET s = connectto(peer.port());
        ASSERT_NE(s, INVALID_SOCKET);
        const char request[] = "PUT /x HTTP/1.0\r\nContent-Length: 3\r\n\r\nabc";
        EXPECT_EQ(send(s, request, (int)strlen(request), 0), (int)strlen(request));
        std::string answer;
        char buffer[7];
        for (int n; (n = recv(s, buffer, sizeof buffer, 0)) > 0;)
            answer.append(buffer, (size_t)n);
        EXPECT_EQ(answer, "HTTP/1.0 200 OK\r\n\r\n");
        EXPECT_EQ(peer.request(), request);
        EXPECT_EQ(closesocket(s), 0);
    }

    // Refused.
    SOCKET s = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_NE(s, INVALID_SOCKET);
    sockaddr_in closed = loopback(closedport());
    EXPECT_EQ(connect(s, (const sockaddr *)&closed, (int)sizeof closed), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAECONNREFUSED);
    closesocket(s);

    // Reset while receiving, then sending on the reset connection: an error
    // number each time, and no SIGPIPE (which would end this test program).
    {
        // With reset set, the peer resets the connection instead of answering.
        peerscript script;
        script.reset = true;
        httppeer peer(script);
        s = connectto(peer.port());
        ASSERT_NE(s, INVALID_SOCKET);
        const char request[] = "PUT /x HTTP/1.0\r\n\r\n";
        EXPECT_EQ(send(s, request, (int)strlen(request), 0), (int)strlen(request));
        char buffer[16];
        EXPECT_EQ(recv(s, buffer, sizeof buffer, 0), SOCKET_ERROR);
        EXPECT_EQ(WSAGetLastError(), WSAECONNRESET);
        // Every send on the reset connection fails with WSACONNRESET, and none of them raises
        // SIGPIPE.
        for (int i = 0; i < 3; i++) {
            EXPECT_EQ(send(s, request, (int)strlen(request), 0), SOCKET_ERROR);
            EXPECT_EQ(WSAGetLastError(), WSAECONNRESET);
        }
        closesocket(s);
    }
    // s was already closed inside the block, so closing it again gives WSAENOTSOCK.
    EXPECT_EQ(closesocket(s), SOCKET_ERROR); // closed already
    EXPECT_EQ(WSAGetLastError(), WSAENOTSOCK);
    WSACleanup();
}

// A bulk send goes on from the file's pointer and moves it, so that ReadFile
// and send go on exactly where it stopped; a file larger than one piece goes
// in several. Windows has none: it sends nothing and moves nothing.
TEST(PortWinsock, BulkSendGoesOnFromThePointer) {
    WSADATA data;
    ASSERT_EQ(WSAStartup(0x0101, &data), 0);
    tempdir dir;
    std::string bytes(600000, 0);
    for (size_t i = 0; i < bytes.size(); i++)
        bytes[i] = (char)(i * 7 % 253);
    writefile(dir.path() + "/f", bytes);
    HANDLE file = CreateFileA((dir.path() + "/f").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    char buffer[8192];
    DWORD n = 0;
    // Reading 5 bytes moves the file pointer to offset 5. That is why Content-Length announces the
    // size minus 5.
    ASSERT_TRUE(ReadFile(file, buffer, 5, &n, nullptr));

    httppeer peer({"HTTP/1.0 200 OK\r\n\r\n"});
    SOCKET s = connectto(peer.port());
    ASSERT_NE(s, INVALID_SOCKET);
    const std::string head =
        "PUT /f HTTP/1.0\r\nContent-Length: " + std::to_string(bytes.size() - 5) + "\r\n\r\n";
    ASSERT_EQ(send(s, head.data(), (int)head.size(), 0), (int)head.size());
    long bulk = 0;
    int piece;
    // bulksend returns the bytes of each piece and 0 once the file is done. The loop adds up the
    // pieces.
    while ((piece = bulksend(s, file)) > 0)
        bulk += piece;
    EXPECT_EQ(piece, 0);
#ifdef _WIN32
    EXPECT_EQ(bulk, 0);
#else
    EXPECT_EQ(bulk, (long)bytes.size() - 5);
#endif
    // ReadFile picks up wherever the pointer stands. After a full bulk send it reads nothing;
    // where bulk sending sends nothing, it carries everything from offset 5 on.
    while (ReadFile(file, buffer, sizeof buffer, &n, nullptr) && n > 0)
        ASSERT_EQ(send(s, buffer, (int)n, 0), (int)n);
    // Either way, the peer must receive the head followed by the file from offset 5.
    EXPECT_TRUE(peer.request() == head + bytes.substr(5));
    closesocket(s);
    CloseHandle(file);
    WSACleanup();
}
