// webstow against a real web server: nginx with PUT enabled, started on
// free loopback ports by the test run (webstow_nginx.sh) and named to the test
// by the folder in WEBSTOW_NGINX. Skipped where nginx is not installed; the
// TLS cases also where the openssl command is not.
//
// The run starts it rather than this program: on Windows (under Wine) a test
// cannot start the host's nginx, a program of another system, but the
// Windows webstow reaches it through the same loopback sockets. For the same
// reason the run, not the test, puts the test's certificate authority into
// the Windows system's trust (trustca); on POSIX the test names it to webstow
// in SSL_CERT_FILE.
#include "tests/support/run.h"
#include "tests/support/tempdir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <regex>
#include <string>
#include <vector>

namespace {

const std::string program = SUITE_BIN_DIR "/webstow";

// The server the run started: its URL and the folder it serves.
struct nginxserver {
    std::string base; // "http://127.0.0.1:port"; empty when there is none
    std::string root;
    std::map<std::string, std::string> https; // the TLS servers: name, "https://localhost:port"
    std::string authority;                     // the test's certificate authority
    std::string url(const std::string &path) const { return base + path; }
    std::string log() const {
        std::ifstream in(root + "/../error.log");
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
};

nginxserver findserver() {
    nginxserver server;
    const char *folder = getenv("WEBSTOW_NGINX");
    if (folder == nullptr) return server;
    std::ifstream in(std::string(folder) + "/url");
    if (!std::getline(in, server.base)) server.base.clear();
    server.root = std::string(folder) + "/root";
    std::ifstream https(std::string(folder) + "/https");
    std::string name, url;
    while (https >> name >> url)
        server.https[name] = url;
    server.authority = std::string(folder) + "/tls/ca.pem";
    return server;
}

// Why the TLS cases cannot run here, or nothing.
std::string notls(const nginxserver &server) {
#ifdef SUITE_NO_TLS
    (void)server;
    return "webstow is built without TLS (SUITE_TLS=OFF)";
#else
    return server.https.empty() ? "nginx or the openssl command is not installed" : "";
#endif
}

// The environment that makes webstow trust the test's authority: on POSIX
// SSL_CERT_FILE; on Windows nothing, the run has put it into the system's
// store.
std::vector<std::string> trusting(const nginxserver &server) {
#ifdef _WIN32
    (void)server;
    return {};
#else
    return {"SSL_CERT_FILE=" + server.authority};
#endif
}

std::string randombytes(size_t size) {
    std::mt19937 generator(size);
    std::string data(size, 0);
    for (char &c : data)
        c = (char)generator();
    return data;
}

// The status line webstow showed.
std::string shownstatus(const std::string &out) {
    size_t at = out.find("Reading response from server...\n");
    if (at == std::string::npos) return "";
    at += 32;
    return out.substr(at, out.find('\n', at) - at);
}

} // namespace

TEST(WebstowNginx, StoresExactlyTheBytes) {
    nginxserver server = findserver();
    if (server.base.empty()) GTEST_SKIP() << "nginx is not installed (no server beside the test)";
    tempdir local;
    for (size_t size : {size_t(0), size_t(1), size_t(8192), size_t(5) << 20}) {
        // Not "r" + to_string(): GCC 12 at -O2 warns of an overlap there (a false alarm).
        std::string name = "r";
        name += std::to_string(size);
        std::string data = randombytes(size);
        writefile(local.file(name), data);
        // Under its local name: the URL ends in "/".
        runresult got = runprogram(program, {"-b", local.file(name), server.url("/dir/")});
        EXPECT_EQ(got.status, 201) << size << got.out << server.log();
        EXPECT_EQ(shownstatus(got.out), "HTTP/1.1 201 Created ") << size;
        EXPECT_TRUE(readfile(server.root + "/dir/" + name) == data) << size;

        // Again, other bytes under the same name: replaced.
        std::string other = randombytes(size + 3);
        writefile(local.file(name), other);
        got = runprogram(program, {local.file(name), server.url("/dir/" + name)});
        EXPECT_EQ(got.status, 204) << size << got.out;
        EXPECT_EQ(shownstatus(got.out), "HTTP/1.1 204 No Content ") << size;
        EXPECT_TRUE(readfile(server.root + "/dir/" + name) == other) << size;
    }
    // A folder that is not there: the server's refusal is the exit status
    // (500; on POSIX its tens, 50).
#ifdef _WIN32
    const int refused = 500;
#else
    const int refused = 50;
#endif
    writefile(local.file("x"), "x");
    runresult got = runprogram(program, {local.file("x"), server.url("/nodir/x")});
    EXPECT_EQ(got.status, refused);
    EXPECT_NE(got.out.find("** Error: the PUT operation failed, response code = 500\n"),
              std::string::npos)
        << got.out;
}

TEST(WebstowNginx, StoresOverTls) {
    nginxserver server = findserver();
    if (std::string why = notls(server); !why.empty()) GTEST_SKIP() << why;
    const std::string base = server.https["trusted"];
    const std::regex connected("Connecting to server localhost \\(127\\.0\\.0\\.1\\), port \\d+ "
                               "\\.\\.\\.\n"
                               "TLSv1\\.[23] session, certificate verified for localhost\n"
                               "Connected\\. Sending request records to server\\.\\.\\.\n"
                               "[\\s\\S]*");
    tempdir local;
    for (size_t size : {size_t(0), size_t(1), size_t(5) << 20}) {
        std::string name = "s";
        name += std::to_string(size);
        std::string data = randombytes(size);
        writefile(local.file(name), data);
        runresult got = runprogram(program, {"-b", local.file(name), base + "/dir/", "user", "secret"},
                                   {}, std::nullopt, 30000, trusting(server));
        EXPECT_EQ(got.status, 201) << size << got.out << server.log();
        EXPECT_TRUE(std::regex_match(got.out, connected)) << got.out;
        EXPECT_EQ(shownstatus(got.out), "HTTP/1.1 201 Created ") << size;
        EXPECT_TRUE(readfile(server.root + "/dir/" + name) == data) << size;

        std::string other = randombytes(size + 3);
        writefile(local.file(name), other);
        got = runprogram(program, {local.file(name), base + "/dir/" + name, "user", "secret"}, {},
                         std::nullopt, 30000, trusting(server));
        EXPECT_EQ(got.status, 204) << size << got.out;
        EXPECT_EQ(shownstatus(got.out), "HTTP/1.1 204 No Content ") << size;
        EXPECT_TRUE(readfile(server.root + "/dir/" + name) == other) << size;
    }
}

// A server that cannot be verified gets nothing: the run ends with 14 right
// after the connecting line, before a byte of the request (the credentials
// among them) has gone out, and nothing is stored.
TEST(WebstowNginx, RefusesServersItCannotVerify) {
    nginxserver server = findserver();
    if (std::string why = notls(server); !why.empty()) GTEST_SKIP() << why;
    struct row {
        std::string server;
        std::vector<std::string> env;
        std::string error;
    };
    std::vector<row> rows = {
        {"untrusted", trusting(server), "** Error: server certificate not trusted: "},
        {"othername", trusting(server), "** Error: server certificate name does not match: "},
        {"expired", trusting(server), "** Error: server certificate expired or not yet valid: "},
        {"tls11", trusting(server), "** Error: TLS handshake with server failed: "},
    };
#ifndef _WIN32
    // The test's own server, its authority not named: the system's store
    // alone does not know it.
    rows.push_back({"trusted", {"SSL_CERT_FILE"}, "** Error: server certificate not trusted: "});
#endif
    tempdir local;
    writefile(local.file("secret"), "not for them");
    for (const row &r : rows) {
        const std::string url = server.https[r.server];
        runresult got = runprogram(program, {local.file("secret"), url + "/dir/", "user", "pw"}, {},
                                   std::nullopt, 30000, r.env);
        EXPECT_EQ(got.status, 14) << r.server << "\n" << got.out;
        std::string connecting = "Connecting to server localhost (127.0.0.1), port " +
                                 url.substr(url.rfind(':') + 1) + " ...\n";
        EXPECT_TRUE(got.out.starts_with(connecting + r.error)) << r.server << "\n" << got.out;
        EXPECT_EQ(std::count(got.out.begin(), got.out.end(), '\n'), 2) << r.server << got.out;
        EXPECT_FALSE(std::filesystem::exists(server.root + "/dir/secret")) << r.server;
    }
}

// The server drops the connection while the file is still going out over
// TLS: a send error like any other, with WinSock's number for it.
TEST(WebstowNginx, TlsConnectionDroppedWhileSending) {
    nginxserver server = findserver();
    if (std::string why = notls(server); !why.empty()) GTEST_SKIP() << why;
    tempdir local;
    writefile(local.file("big"), randombytes(size_t(32) << 20)); // far beyond the sockets' buffers
    runresult got = runprogram(program, {local.file("big"), server.https["trusted"] + "/closes/"},
                               {}, std::nullopt, 30000, trusting(server));
    EXPECT_EQ(got.status, 8) << got.out;
    EXPECT_TRUE(got.out.ends_with("** Error writing to socket, socerrn=10054\n"
                                  "   Connection reset by server\n"))
        << got.out;
}

// Names that a request line cannot carry as they are: each is stored under
// its own name, and none brings a header of its own.
TEST(WebstowNginx, NamesAreStoredAsTheyAre) {
    nginxserver server = findserver();
    if (server.base.empty()) GTEST_SKIP() << "nginx is not installed (no server beside the test)";
    tempdir local;
    std::vector<std::string> names = {"my file.txt", "100%.txt", "a#b.txt"};
#ifndef _WIN32
    // The Windows programs take their arguments in the ANSI code page, where
    // these bytes are no "\xc3\xa9"; and Windows names hold no '?' and no
    // control characters.
    names.push_back("\xc3\xa9.txt");
    names.push_back("what?.txt");
    names.push_back("inj\r\nX-Injected: 1");
#endif
    const std::string folder = server.root + "/names";
    std::filesystem::remove_all(folder);
    ASSERT_TRUE(std::filesystem::create_directory(folder));
    for (const std::string &name : names) {
        writefile(local.file(name), "data of " + name);
        runresult got = runprogram(program, {"-b", local.file(name), server.url("/names/")});
        EXPECT_EQ(got.status, 201) << name << got.out << server.log();
        EXPECT_EQ(readfile(folder + "/" + name), "data of " + name);
    }
    // Nothing else came of them.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder),
                            std::filesystem::directory_iterator()),
              (long)names.size());
}
