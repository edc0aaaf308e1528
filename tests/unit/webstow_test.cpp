// webstow's routines: the command lines it accepts and what it takes from
// them, the verdict on the first response record, the exit status, and the
// socket start-up and name resolution.
#include "webstow/putparms.h"
#include "webstow/upload.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

struct parsed {
    int rc;
    putparms parms;
};

// The record points into `args`, which must outlive it.
parsed parse(std::vector<std::string> &args) {
    args.insert(args.begin(), "webstow");
    std::vector<char *> argv;
    for (std::string &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    parsed p;
    p.rc = parseputparms((int)args.size(), argv.data(), &p.parms);
    return p;
}

std::string text(const char *t, int length) {
    return t ? std::string(t, (size_t)length) : "(none)";
}

} // namespace

TEST(WebstowParse, AcceptedCommandLines) {
    struct row {
        std::vector<std::string> args;
        std::string bare, domain, host;
        int port = 80;
        std::string path;
        // Unless a row says otherwise: no name added, no type option (2), no
        // -binfc80, no -a, and no user or password.
        int addname = 0, filetype = 2, binfc80 = 0, showall = 0;
        std::string userid = "(none)", password = "(none)";
    };
    const std::string a256(256, 'a'), b256(256, 'b');
    const std::string path924 = std::string("/").append(923, 'p');
    const std::string dir922 = std::string("/").append(920, 'd').append("/");
    const std::string domain919(919, 'h');
#ifdef _WIN32
    const std::string drivebare = "file.txt", windowsbare = "my.txt", mixedbare = "c.txt";
#else
    // '\\' and ':' are name characters here.
    const std::string drivebare = "c:file.txt", windowsbare = "c:\\data\\my.txt",
                      mixedbare = "b\\c.txt";
#endif
    const row rows[] = {
        {.args = {"-t", "-a", "data/my.txt", "http://server/dir/"},
         .bare = "my.txt",
         .domain = "server",
         .host = "server",
         .path = "/dir/",
         .addname = 1,
         .filetype = 0,
         .showall = 1},
        {.args = {"my.txt", "http://server/"},
         .bare = "my.txt",
         .domain = "server",
         .host = "server",
         .path = "/",
         .addname = 1},
        {.args = {"-b", "pic1.jpg", "http://web/abc/http/pic2.jpg", "abc"},
         .bare = "pic1.jpg",
         .domain = "web",
         .host = "web",
         .path = "/abc/http/pic2.jpg",
         .filetype = 1,
         .userid = "abc"},
        // Later options override earlier ones where they touch the same field.
        {.args = {"-binfc80", "-t", "f", "http://h/x"},
         .bare = "f",
         .domain = "h",
         .host = "h",
         .path = "/x",
         .filetype = 0},
        {.args = {"-t", "-binfc80", "f", "http://h/x"},
         .bare = "f",
         .domain = "h",
         .host = "h",
         .path = "/x",
         .filetype = 1,
         .binfc80 = 1},
        {.args = {"-binfc80", "-b", "f", "http://h/x"},
         .bare = "f",
         .domain = "h",
         .host = "h",
         .path = "/x",
         .filetype = 1,
         .binfc80 = 1},
        {.args = {"-t", "-b", "-a", "-a", "f", "http://h/x"},
         .bare = "f",
         .domain = "h",
         .host = "h",
         .path = "/x",
         .filetype = 1,
         .showall = 1},
        // The scheme in any case; the rest as typed.
        {.args = {"f", "HTTP://Server/Dir/"},
         .bare = "f",
         .domain = "Server",
         .host = "Server",
         .path = "/Dir/",
         .addname = 1},
        {.args = {"f", "hTtP://h:65535/x"},
         .bare = "f",
         .domain = "h",
         .host = "h:65535",
         .port = 65535,
         .path = "/x"},
        {.args = {"f", "http://h:00080/x/"},
         .bare = "f",
         .domain = "h",
         .host = "h:00080",
         .path = "/x/",
         .addname = 1},
        {.args = {"c:file.txt", "http://h/"},
         .bare = drivebare,
         .domain = "h",
         .host = "h",
         .path = "/",
         .addname = 1},
        {.args = {"c:\\data\\my.txt", "http://h/"},
         .bare = windowsbare,
         .domain = "h",
         .host = "h",
         .path = "/",
         .addname = 1},
        {.args = {"a/b\\c.txt", "http://h/"},
         .bare = mixedbare,
         .domain = "h",
         .host = "h",
         .path = "/",
         .addname = 1},
        // Parameters after the first positional one are never options.
        {.args = {"f", "http://h/", "-u", "-p"},
         .bare = "f",
         .domain = "h",
         .host = "h",
         .path = "/",
         .addname = 1,
         .userid = "-u",
         .password = "-p"},
        {.args = {"f", "http://h/", "user", ""},
         .bare = "f",
         .domain = "h",
         .host = "h",
         .path = "/",
         .addname = 1,
         .userid = "user",
         .password = ""},
        {.args = {"f", "http://h/", a256, b256},
         .bare = "f",
         .domain = "h",
         .host = "h",
         .path = "/",
         .addname = 1,
         .userid = a256,
         .password = b256},
        // The limits, exactly reached.
        {.args = {"f", "http://h" + path924},
         .bare = "f",
         .domain = "h",
         .host = "h",
         .path = path924},
        {.args = {"dir/ab", "http://h" + dir922},
         .bare = "ab",
         .domain = "h",
         .host = "h",
         .path = dir922,
         .addname = 1},
        {.args = {"f", "http://" + domain919 + ":8080/"},
         .bare = "f",
         .domain = domain919,
         .host = domain919 + ":8080",
         .port = 8080,
         .path = "/",
         .addname = 1},
        // The host is not checked, nor the path beyond its blanks and
        // control characters: it goes as typed.
        {.args = {"f", "http://\xe9t\xe9/a%20b/%zz?\xe9#"},
         .bare = "f",
         .domain = "\xe9t\xe9",
         .host = "\xe9t\xe9",
         .path = "/a%20b/%zz?\xe9#"},
    };
    for (const row &r : rows) {
        std::string name = r.args[r.args.size() - 1].substr(0, 40);
        std::vector<std::string> args = r.args;
        parsed got = parse(args);
        ASSERT_EQ(got.rc, 0) << name;
        const putparms &p = got.parms;
        EXPECT_EQ(text(p.locfilebare, p.lenlocfilebare), r.bare) << name;
        EXPECT_EQ(text(p.domain, p.lendomain), r.domain) << name;
        EXPECT_EQ(text(p.domain, p.lenhost), r.host) << name;
        EXPECT_EQ(p.port, r.port) << name;
        EXPECT_EQ(text(p.path, p.lenpath), r.path) << name;
        EXPECT_EQ(p.addnamesw, r.addname) << name;
        EXPECT_EQ(p.filetype, r.filetype) << name;
        EXPECT_EQ(p.binfc80, r.binfc80) << name;
        EXPECT_EQ(p.showall, r.showall) << name;
        EXPECT_EQ(text(p.userid, p.lenuserid), r.userid) << name;
        EXPECT_EQ(text(p.password, p.lenpassword), r.password) << name;
    }
}

// https:// is http:// over TLS: the same grammar after a scheme one letter
// longer, and port 443 unless one is written.
TEST(WebstowParse, Schemes) {
    struct row {
        std::string url;
        int tlssw;
        std::string host;
        int port;
        std::string path;
    };
    const row rows[] = {
        {"http://h/x", 0, "h", 80, "/x"},
        {"https://h/x", 1, "h", 443, "/x"},
        {"HTTPS://Server/Dir/", 1, "Server", 443, "/Dir/"},
        {"hTtPs://h:8443/x", 1, "h:8443", 8443, "/x"},
        {"https://h:80/", 1, "h:80", 80, "/"},
        {"http://h:443/", 0, "h:443", 443, "/"},
    };
    for (const row &r : rows) {
        std::vector<std::string> args = {"f", r.url};
        parsed got = parse(args);
        ASSERT_EQ(got.rc, 0) << r.url;
        const putparms &p = got.parms;
        EXPECT_EQ(p.tlssw, r.tlssw) << r.url;
        EXPECT_EQ(text(p.domain, p.lenhost), r.host) << r.url;
        EXPECT_EQ(p.port, r.port) << r.url;
        EXPECT_EQ(text(p.path, p.lenpath), r.path) << r.url;
    }
}

// The local name as a path segment of the request target.
TEST(WebstowParse, NameAsAPathSegment) {
    struct row {
        std::string name, sent;
    };
    const row rows[] = {
        {"data.bin", "data.bin"},
        {"my file.txt", "my%20file.txt"},
        {"100%.txt", "100%25.txt"},
        {"\xc3\xa9.txt", "%C3%A9.txt"}, // UTF-8
        {"\xe9.txt", "%E9.txt"},        // a single-byte code page
        {"a?b#c", "a%3Fb%23c"},
        {"inj\r\nX-Injected: 1", "inj%0D%0AX-Injected:%201"},
        {"\x01\x1f\x7f\x80\xff", "%01%1F%7F%80%FF"},
        {"\\\"<>^`{|}[]/", "%5C%22%3C%3E%5E%60%7B%7C%7D%5B%5D%2F"},
        {"AZaz09-._~!$&'()*+,;=:@", "AZaz09-._~!$&'()*+,;=:@"},
    };
    for (const row &r : rows) {
        const int length = (int)r.name.size();
        EXPECT_EQ(segmentlength(r.name.data(), length), (int)r.sent.size()) << r.sent;
        char out[64];
        int written = segmentencode(r.name.data(), length, out, sizeof out);
        EXPECT_EQ(std::string(out, (size_t)written), r.sent);
    }
    // Only whole escapes fit.
    char out[8];
    EXPECT_EQ(segmentencode("a b", 3, out, 3), 1);
    EXPECT_EQ(segmentencode("a b", 3, out, 4), 4);
    EXPECT_EQ(std::string(out, 4), "a%20");
}

TEST(WebstowVerdict, FirstResponseRecord) {
    struct row {
        std::string record;
        int status;
    };
    const row rows[] = {
        {"HTTP/1.0 201 Created ", 201},
        {"HTTP/1.1 404 Not Found", 404},
        {"HTTP/1.0 100 Continue", 100},
        {"HTTP/1.0  200 OK", 200}, // several blanks
        {"HTTP/1.0 200", 200},     // the record ends after the digits
        {"HTTP 200 OK", 200},      // the version is not examined
        {"HTTPS/2 999 x", 999},
        {"HTTP/1.0 0200 OK", -1}, // four digits, whatever their value
        {"http/1.0 200 OK", -1},
        {"HTTP/1.0", -1},
        {"HTTP/1.0 ", -1},
        {"HTTP/1.0 abc", -1},
        {"HTTP/1.0 2000 OK", -1},
        {"HTTP/1.0 99 X", -1},
        {"HTTP/1.0 099 X", -1},
        {"HTTP/1.0 20x OK", -1},
        {"HTTP/1.0 200\tOK", -1},
        {std::string("HTTP/1.0 200\0", 13), -1}, // a zero byte is no blank
        {"", -1},
        {"HTT", -1},
    };
    for (const row &r : rows) {
        EXPECT_EQ(responsestatus(r.record.data(), (int)r.record.size()), r.status) << r.record;
    }
}

// Where 8 bits reach the caller, 200 to 255 is a 2xx answer and nothing else,
// and no answer reads as 0 or as one of our own failures (1 to 15).
TEST(WebstowExit, StatusAboveEightBits) {
    struct row {
        int code, status;
    };
#ifdef _WIN32
    const row rows[] = {{1, 1}, {15, 15}, {201, 201}, {404, 404}, {999, 999}};
#else
    const row rows[] = {
        {2, 2},     {15, 15},   {100, 100}, {199, 199}, {200, 200}, {201, 201}, {204, 204},
        {255, 255}, {256, 255}, {299, 255}, {301, 30},  {404, 40},  {456, 45},  {500, 50},
        {503, 50},  {511, 51},  {712, 71},  {968, 96},  {999, 99},
    };
    for (int code = 100; code <= 999; code++) {
        int status = exitstatus(code);
        EXPECT_EQ(status >= 200 && status <= 255, code >= 200 && code <= 299) << code;
        EXPECT_GT(status, 15) << code;
        EXPECT_LE(status, 255) << code;
    }
#endif
    for (const row &r : rows)
        EXPECT_EQ(exitstatus(r.code), r.status) << r.code;
}

TEST(WebstowSockets, StartAndResolve) {
    ASSERT_EQ(initwinsock(0), 0);
    struct row {
        const char *name;
        int rc;
        uint32_t address; // network byte order
    };
    auto dotted = [](unsigned a, unsigned b, unsigned c, unsigned d) {
        uint8_t bytes[4] = {(uint8_t)a, (uint8_t)b, (uint8_t)c, (uint8_t)d};
        uint32_t v;
        memcpy(&v, bytes, 4);
        return v;
    };
    const row rows[] = {
        {"127.0.0.1", 0, dotted(127, 0, 0, 1)},
        {"10.1.2.3", 0, dotted(10, 1, 2, 3)},
        {"localhost", 0, dotted(127, 0, 0, 1)},
        {"0.0.0.0", 0, 0},                   // taken; the run refuses address 0
        {"255.255.255.255", 0, 0xFFFFFFFFu}, // not a dotted address to inet_addr; the name is
    };
    for (const row &r : rows) {
        uint32_t address = 12345;
        EXPECT_EQ(resolvehost(r.name, &address), r.rc) << r.name;
        EXPECT_EQ(address, r.address) << r.name;
    }
    // An unknown name: -1 with all ones when the resolver says so, -3 with 0
    // when it cannot tell (no name service at all).
    uint32_t address = 12345;
    int rc = resolvehost("no-such-host.invalid", &address);
    EXPECT_TRUE((rc == -1 && address == 0xFFFFFFFFu) || (rc == -3 && address == 0)) << rc;
    WSACleanup();
}
