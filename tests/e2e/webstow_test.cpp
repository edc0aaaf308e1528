// webstow run as a user runs it: the command lines it refuses, and uploads to
// a loopback peer that records the request and answers as scripted.
#include "tests/support/httppeer.h"
#include "tests/support/run.h"
#include "tests/support/tempdir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>
#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace {

// The webstow binary under test, in the build's binary folder; every test here runs it as a child
// process through runprogram and checks its exit status and console output.
const std::string program = SUITE_BIN_DIR "/webstow";

// The help text exactly as webstow prints it on standard output. Refused command lines expect it
// after their error line, and -h expects it alone, so a change to the program's help must be
// copied here byte for byte.
const std::string usage =
    "webstow command: Sends a file to an HTTP server by a PUT request.\n"
    "Usage:  webstow [options] localfile http://domain[:port]/path/[remotefile]\n"
    "                   [userid] [password]\n"
    "Options:  -h         Display short help and exit (no operation is done)\n"
    "          -v         Display version and copyright information and exit\n"
    "          -b         Binary file\n"
    "          -t         Text file\n"
    "          -binfc80   Binary file, to be stored on a KESTREL HTTP server\n"
    "                     as RECFM=FC LRECL=80\n"
    "          -a         Show all response records from the server\n"
    "Defaults: port: 80. path: none. remotefile: same name as localfile but\n"
    "          without the path of the localfile. userid: none.\n"
    "          password: prompts for it. file type: none.\n"
    "Examples:\n"
    "  webstow -t -a c:\\data\\myfile.txt http://kestrel.example.com/here/ myid\n"
    "  webstow -b pic1.jpg http://web.example.com/abc/http/pic2.jpg abc\n"
    "  webstow -binfc80 files.arc http://web.example.com:800/abc/ abc\n";

// The text for -v. When -v and -h are both given, in either order, the rows expect this banner
// before the usage.
const std::string banner = "webstow command, version 1.0.\n"
                           "Copyright (c) 2026 the KESTREL workstation suite developers.\n"
                           "For short help, type:  webstow -h\n";

// The rate line's figures depend on the clock: check its form, keep the count.
std::string steadyrate(const std::string &out) {
    // Matches the rate line, whose figures depend on the clock: seconds with one decimal, the rate
    // with two. The byte count is captured so the rewritten line still checks it. Static, so the
    // pattern is compiled once for all calls.
    static const std::regex rate(
        "\n (\\d+) file bytes sent in \\d+\\.\\d secs, \\d+\\.\\d\\d KBytes/sec\n");
    // Only the first match is rewritten; later lines of the same form, such as a response body
    // shown with -a, stay as sent. For example " 800 file bytes sent in 0.1 secs, 7.81 KBytes/sec"
    // becomes " 800 file bytes sent in T secs, R KBytes/sec".
    return std::regex_replace(out, rate, "\n $1 file bytes sent in T secs, R KBytes/sec\n",
                              std::regex_constants::format_first_only);
}

// What the console shows from the connection to the response.
std::string transcript(int port, const std::string &records, size_t bytes,
                       const std::string &response) {
    // Builds the expected console output in the order webstow writes it, with T and R in place of
    // the timing so it compares against steadyrate's result. records is what lies between the
    // connected line and the file data, its lines ending in LF; response is everything after the
    // reading line.
    return "Connecting to server 127.0.0.1 (127.0.0.1), port " + std::to_string(port) +
           " ...\nConnected. Sending request records to server...\n" + records +
           "Sending file data to server...\n " + std::to_string(bytes) +
           " file bytes sent in T secs, R KBytes/sec\nReading response from server...\n" + response;
}

// The exit status of a server's code: Windows passes all 32 bits of it to the
// caller; POSIX only 8, and there webstow ends 2xx codes beyond 255 with 255
// and codes from 300 with their tens.
constexpr int statusof(int posix, int windows) {
#ifdef _WIN32
    (void)posix;
    // On Windows the code itself is the status, so 404 stays 404 and 999 stays 999.
    return windows;
#else
    (void)windows;
    // On POSIX the caller passes the cut value itself, e.g. 40 for 404, 99 for 999 and 255 for
    // 256; this function only chooses between the two and computes nothing.
    return posix;
#endif
}

// Deterministic bytes that change with their position, so a byte lost, doubled or moved in transit
// shows up when the recorded request is compared. Each byte is the index times a constant, shifted
// right 13 bits and cut to 8 bits; the same size always gives the same data.
std::string patterned(size_t size) {
    std::string data(size, 0);
    for (size_t i = 0; i < size; i++)
        data[i] = (char)((i * 2654435761u) >> 13);
    return data;
}

} // namespace

// Each row is a command line webstow must refuse before it opens a file or a connection: exit
// status 1, exactly the listed text on standard output, and nothing on standard error. The file
// "f" is never created, so any row that got past the argument checks would fail differently.
TEST(Webstow, RefusedCommandLines) {
    struct row {
        std::vector<std::string> args;
        std::string out;
    };
    // Far beyond every limit. Windows takes command lines of up to 32767
    // characters, and Wine at times fails to start one near that size.
#ifdef _WIN32
    const std::string u257(257, 'u'), longarg(10000, 'x');
#else
    // Many times longer than the userid, path and domain limits, so the checks meet an argument
    // far beyond any of them.
    const std::string u257(257, 'u'), longarg(100000, 'x');
#endif
    // 925 characters, one over the limit of 924 for path plus name.
    const std::string path925 = "/" + std::string(924, 'p');
    // 923 characters; with the local name "ab" appended the target has 925, one over.
    const std::string dir923 = "/" + std::string(921, 'd') + "/";
    // 920 characters. The name "a b" goes out as "a%20b", 5 characters, giving 925 and a refusal;
    // counted raw, its 3 characters would give 923 and pass.
    const std::string dir920 = "/" + std::string(918, 'd') + "/";
    // 920 letters and ":8080" make 925 characters; the 920 letters alone are under 924, so the
    // rows that use it show the port counts toward the domain limit.
    const std::string host925 = std::string(920, 'h') + ":8080";
    std::vector<row> rows = {
        {{}, usage},
        {{"-h", "f", "http://h/"}, usage},
        {{"-v"}, banner},
        {{"-v", "-h"}, banner + usage},
        {{"-h", "-v", "f", "http://h/"}, banner + usage},
        {{"-B", "f", "http://h/"}, "** Error: invalid option: -B\n" + usage},
        {{"-A"}, "** Error: invalid option: -A\n" + usage},
        {{"-t", "-bin"}, "** Error: invalid option: -bin\n" + usage},
        {{"-binfc"}, "** Error: invalid option: -binfc\n" + usage},
        {{"-"}, "** Error: invalid option: -\n" + usage},
        // Letters beyond ASCII, in UTF-8: the Windows programs' code page.
        {{"-\xc3\xa9t\xc3\xa9"}, "** Error: invalid option: -\xc3\xa9t\xc3\xa9\n" + usage},
        {{"-t"}, "** Error: a required parameter is missing\n" + usage},
        {{"-t", "f"}, "** Error: a required parameter is missing\n" + usage},
        {{"dir/", "http://h/"}, "** Error: invalid local file name dir/\n" + usage},
        {{"", "http://h/"}, "** Error: invalid local file name \n" + usage},
        {{"f", "ftp://h/x"}, "** Error: URL does not start http:// : ftp://h/x\n" + usage},
        {{"f", "http:/"}, "** Error: URL does not start http:// : http:/\n" + usage},
        {{"f", ""}, "** Error: URL does not start http:// : \n" + usage},
        {{"f", "http://"}, "** Error: invalid or incomplete URL: http://\n" + usage},
        {{"f", "http://host"}, "** Error: invalid or incomplete URL: http://host\n" + usage},
        {{"f", "http://host:8080"},
         "** Error: invalid or incomplete URL: http://host:8080\n" + usage},
        {{"f", "http://host:"}, "** Error: invalid or incomplete URL: http://host:\n" + usage},
        {{"f", "http:///x"}, "** Error: invalid URL: http:///x\n" + usage},
        {{"f", "http://:80/x"}, "** Error: invalid URL: http://:80/x\n" + usage},
        {{"f", "http://h:/x"}, "** Error: invalid port number in URL\n" + usage},
        {{"f", "http://h:0/x"}, "** Error: invalid port number in URL\n" + usage},
        {{"f", "http://h:000/x"}, "** Error: invalid port number in URL\n" + usage},
        {{"f", "http://h:8a/x"}, "** Error: invalid port number in URL\n" + usage},
        {{"f", "http://h:-1/x"}, "** Error: invalid port number in URL\n" + usage},
        {{"f", "http://h:65536/x"}, "** Error: invalid port number in URL\n" + usage},
        // https:// by the same rules.
        {{"f", "https:/"}, "** Error: URL does not start http:// : https:/\n" + usage},
        {{"f", "httpx://h/"}, "** Error: URL does not start http:// : httpx://h/\n" + usage},
        {{"f", "https://"}, "** Error: invalid or incomplete URL: https://\n" + usage},
        {{"f", "https://host:443"},
         "** Error: invalid or incomplete URL: https://host:443\n" + usage},
        {{"f", "https:///x"}, "** Error: invalid URL: https:///x\n" + usage},
        {{"f", "https://h:0/x"}, "** Error: invalid port number in URL\n" + usage},
        {{"f", "https://" + host925 + "/"},
         "** Error: domain name is too long, max length is 924\n" + usage},
        {{"f", "http://h:99999999999999999999/x"},
         "** Error: invalid port number in URL\n" + usage},
        {{"f", "http://h/", u257}, "** Error: userid is too long, max length is 256\n" + usage},
        {{"f", "http://h/", "u", u257},
         "** Error: password is too long, max length is 256\n" + usage},
        {{"f", "http://h/", longarg}, "** Error: userid is too long, max length is 256\n" + usage},
        {{"f", "http://h/", "u", "p", "x"}, "** Error: excess parameters\n" + usage},
        {{"f", "http://h" + path925},
         "** Error: path+name is too long, max length is 924\n" + usage},
        {{"dir/ab", "http://h" + dir923},
         "** Error: path+name is too long, max length is 924\n" + usage},
        // The name counts as it is sent: "a%20b", 5 characters.
        {{"a b", "http://h" + dir920},
         "** Error: path+name is too long, max length is 924\n" + usage},
        // Nothing of the path may end the request line or start a header line.
        {{"f", "http://h/a b/"},
         "** Error: blank or control character (0x20) in URL path\n" + usage},
        {{"f", "http://h/x\r\nX-Injected: 1"},
         "** Error: blank or control character (0x0D) in URL path\n" + usage},
        {{"f", "http://h/\tx"},
         "** Error: blank or control character (0x09) in URL path\n" + usage},
        {{"f", "http://h/x\x7f"},
         "** Error: blank or control character (0x7F) in URL path\n" + usage},
        // Taken with the URL, before the parameters after it.
        {{"f", "http://h/\x01", u257},
         "** Error: blank or control character (0x01) in URL path\n" + usage},
        {{longarg, "http://h/"}, "** Error: path+name is too long, max length is 924\n" + usage},
        {{"f", "http://h/" + longarg},
         "** Error: path+name is too long, max length is 924\n" + usage},
        {{"f", "http://" + host925 + "/"},
         "** Error: domain name is too long, max length is 924\n" + usage},
        {{"f", "http://" + longarg + "/"},
         "** Error: domain name is too long, max length is 924\n" + usage},
        // Parameters are taken in order: the first fault is the one reported.
        {{"f", "http://h" + path925, u257},
         "** Error: userid is too long, max length is 256\n" + usage},
        {{"f", "http://" + host925 + path925},
         "** Error: path+name is too long, max length is 924\n" + usage},
    };
#ifdef _WIN32
    // Windows splits the local name at '\\' and ':' too (elsewhere these are
    // name characters, and such a file would be sent).
    rows.push_back({{"dir\\", "http://h/"}, "** Error: invalid local file name dir\\\n" + usage});
    // "c:" is only a drive, so no name is left after it and it is refused like "dir/".
    rows.push_back({{"c:", "http://h/"}, "** Error: invalid local file name c:\n" + usage});
#endif
    for (const row &r : rows) {
        // Each row's label in failure messages: its last argument, cut to 40 characters so the
        // very long ones stay readable, or "(none)" for the empty command line.
        std::string name = r.args.empty() ? "(none)" : r.args.back().substr(0, 40);
        runresult got = runprogram(program, r.args);
        // Status 1 for every refusal, whichever check made it.
        EXPECT_EQ(got.status, 1) << name;
        EXPECT_EQ(got.out, r.out) << name;
        // The error line and the usage both go to standard output.
        EXPECT_EQ(got.err, "") << name;
    }
}

// Each row uploads a file of patterned bytes to a fresh loopback peer and compares two things byte
// for byte: the request the peer recorded and the lines webstow printed about it.
TEST(Webstow, RequestBytes) {
    tempdir dir;
    struct row {
        std::string name;
        std::vector<std::string> options; // before the file
        std::string file;                 // local file name
        size_t size;
        std::string path; // of the URL
        std::vector<std::string> credentials;
        std::string target;  // in the request line
        std::string records; // after Host, as sent (CR LF ends each)
        std::string shown;   // after Host, as shown
    };
    // Rows of 8191, 8192 and 8193 bytes lie on either side of one 8192-byte chunk, so a file
    // ending exactly at a chunk's end and one leaving a single byte after it are both checked. The
    // "untyped" row's path already holds %20 and a '?' and is sent unchanged: only the local name
    // is escaped.
    const row rows[] = {
        {"text",
         {"-t"},
         "my.txt",
         1234,
         "/dir/",
         {},
         "/dir/my.txt",
         "Content-Type: text/plain\r\nContent-Length: 1234\r\n",
         "Content-Type: text/plain\nContent-Length: 1234\n"},
        {"binary with userid",
         {"-b"},
         "pic.jpg",
         256,
         "/abc/pic2.jpg",
         {"user", "pass"},
         "/abc/pic2.jpg",
         "Authorization: Basic dXNlcjpwYXNz\r\nContent-Type: application/octet-stream\r\n"
         "Content-Length: 256\r\n",
         "Authorization: Basic dXNl...\nContent-Type: application/octet-stream\n"
         "Content-Length: 256\n"},
        {"fixed-80",
         {"-binfc80"},
         "files.arc",
         800,
         "/",
         {"me", ""},
         "/files.arc",
         "Authorization: Basic bWU6\r\nContent-Type: application/x-kst-binary-fc80\r\n"
         "Content-Length: 800\r\n",
         "Authorization: Basic bWU6...\nContent-Type: application/x-kst-binary-fc80\n"
         "Content-Length: 800\n"},
        {"untyped",
         {},
         "data.bin",
         10,
         "/a%20b/new%20name?",
         {},
         "/a%20b/new%20name?",
         "Content-Length: 10\r\n",
         "Content-Length: 10\n"},
        // The local name as a path segment: escaped where a segment needs it.
        {"name with a blank and a percent sign",
         {},
         "my 100%.txt",
         3,
         "/up/",
         {},
         "/up/my%20100%25.txt",
         "Content-Length: 3\r\n",
         "Content-Length: 3\n"},
        {"empty",
         {"-b"},
         "empty",
         0,
         "/up/",
         {},
         "/up/empty",
         "Content-Type: application/octet-stream\r\nContent-Length: 0\r\n",
         "Content-Type: application/octet-stream\nContent-Length: 0\n"},
        {"one chunk less a byte",
         {},
         "f8191",
         8191,
         "/",
         {},
         "/f8191",
         "Content-Length: 8191\r\n",
         "Content-Length: 8191\n"},
        {"one chunk",
         {},
         "f8192",
         8192,
         "/",
         {},
         "/f8192",
         "Content-Length: 8192\r\n",
         "Content-Length: 8192\n"},
        {"one chunk and a byte",
         {},
         "f8193",
         8193,
         "/",
         {},
         "/f8193",
         "Content-Length: 8193\r\n",
         "Content-Length: 8193\n"},
    };
    // A new file and a new peer for each row, so no request of one row can be mistaken for
    // another's.
    for (const row &r : rows) {
        std::string data = patterned(r.size);
        writefile(dir.file(r.file), data);
        // One scripted answer: the status line and an empty line are the two response records the
        // transcript expects.
        httppeer peer({"HTTP/1.0 201 Created\r\n\r\n"});
        // The Host header is expected to carry the peer's loopback address and port exactly as in
        // the URL.
        std::string host = "127.0.0.1:" + std::to_string(peer.port());
        // Arguments in webstow's order: options, local file, URL, then userid and password when
        // the row has them.
        std::vector<std::string> args = r.options;
        args.push_back(dir.file(r.file));
        args.push_back(peer.url(r.path));
        args.insert(args.end(), r.credentials.begin(), r.credentials.end());
        runresult got = runprogram(program, args);
        EXPECT_EQ(got.status, 201) << r.name;
        // The whole request: request line and headers ending in CR LF, one empty line, then the
        // file bytes with nothing added or changed. The userid with an empty password row shows an
        // empty password is still sent, not prompted for.
        EXPECT_EQ(peer.request(), "PUT " + r.target + " HTTP/1.0\r\nHost: " + host + "\r\n" +
                                      r.records + "\r\n" + data)
            << r.name;
        // On the console the headers end in LF only, the Authorization value is cut after four
        // characters and followed by "...", and the response's CR shows as a blank.
        EXPECT_EQ(steadyrate(got.out),
                  transcript(peer.port(),
                             "PUT " + r.target + " HTTP/1.0\nHost: " + host + "\n" + r.shown,
                             r.size, "HTTP/1.0 201 Created \n 2 response records received\n"))
            << r.name;
    }
}

// GCC 12 at -O2 (the Windows build) takes the strings of this table, on the
// path that unwinds a partly built one, for maybe uninitialized: a false alarm.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
// Each row scripts the peer's answer to the same 4-byte upload and checks the exit status and what
// webstow showed after reading it. The first record must start "HTTP/" in capitals and hold a code
// of three digits, 100 to 999, within its first 1023 characters, else status 15. Codes 200 to 299
// succeed; the rest print the failure line.
TEST(Webstow, Verdicts) {
    tempdir dir;
    writefile(dir.file("f"), "data");
    const std::string x1100(1100, 'x');
    const std::string nolf(100000, 'x');
    // "HTTP/1.0" and 1015 blanks fill 1023 characters, so the code's first digit is the 1024th,
    // just past the part that is judged.
    const std::string blanks1015(1015, ' ');
    // Every byte value once, from 255 down to 0.
    std::string garbage;
    for (int i = 0; i < 256; i++)
        garbage += (char)(255 - i);
    // 255 - i is 10 at i = 245 and 13 at i = 242: the shown part runs to the only LF, 246 bytes,
    // and the CR within it appears as a blank. The bytes after the LF never end a record, so one
    // record is counted.
    std::string garbageshown = garbage.substr(0, 246); // up to its only LF
    garbageshown[242] = ' ';                           // its CR
    // The status line and 100000 more lines, 100001 records in all, read until the peer closes, as
    // the long stream row expects.
    std::string endless = "HTTP/1.0 200 OK\r\n";       // and on, until the server closes
    for (int i = 0; i < 100000; i++)
        endless += "one more line of a long answer\r\n";
    struct row {
        std::string name;
        peerscript script;
        bool showall;
        int status;
        std::string shown; // after "Reading response from server...\n"
    };
    const row rows[] = {
        {"created",
         {"HTTP/1.0 201 Created\r\n"},
         false,
         201,
         "HTTP/1.0 201 Created \n 1 response records received\n"},
        {"not found",
         {"HTTP/1.1 404 Not Found\r\nServer: x\r\n\r\n<html>"},
         false,
         statusof(40, 404),
         "HTTP/1.1 404 Not Found \n 3 response records received\n"
         "** Error: the PUT operation failed, response code = 404\n"},
        {"continue",
         {"HTTP/1.0 100 Continue\r\n\r\n"},
         false,
         100,
         "HTTP/1.0 100 Continue \n 2 response records received\n"
         "** Error: the PUT operation failed, response code = 100\n"},
        {"blanks",
         {"HTTP/1.0  200 OK\n"},
         false,
         200,
         "HTTP/1.0  200 OK\n 1 response records received\n"},
        {"no line feed",
         {"HTTP/1.0 200"},
         false,
         200,
         "HTTP/1.0 200 0 response records received\n"},
        // A success code beyond 8 bits: on POSIX 255, still a success.
        {"status 256",
         {"HTTP/1.0 256 X\r\n"},
         false,
         statusof(255, 256),
         "HTTP/1.0 256 X \n 1 response records received\n"},
        {"status 999",
         {"HTTP/1.0 999 X\r\n"},
         false,
         statusof(99, 999),
         "HTTP/1.0 999 X \n 1 response records received\n"
         "** Error: the PUT operation failed, response code = 999\n"},
        {"lower case",
         {"http/1.0 200 OK\r\n"},
         false,
         15,
         "http/1.0 200 OK \n 1 response records received\n"
         "** Error: invalid first response record from server\n"},
        {"no code",
         {"HTTP/1.0\r\n"},
         false,
         15,
         "HTTP/1.0 \n 1 response records received\n** Error: invalid first response record from "
         "server\n"},
        {"letters",
         {"HTTP/1.0 abc\r\n"},
         false,
         15,
         "HTTP/1.0 abc \n 1 response records received\n** Error: invalid first response record "
         "from server\n"},
        {"four digits",
         {"HTTP/1.0 2000 OK\r\n"},
         false,
         15,
         "HTTP/1.0 2000 OK \n 1 response records received\n** Error: invalid first response record "
         "from server\n"},
        {"below 100",
         {"HTTP/1.0 99 X\r\n"},
         false,
         15,
         "HTTP/1.0 99 X \n 1 response records received\n** Error: invalid first response record "
         "from server\n"},
        {"closed without an answer",
         {""},
         false,
         15,
         " 0 response records received\n** Error: invalid first response record from server\n"},
        // Shown whole, judged on its first 1023 characters.
        {"long first record",
         {"HTTP/1.0 201 " + x1100 + "\r\nnext\r\n"},
         false,
         201,
         "HTTP/1.0 201 " + x1100 + " \n 2 response records received\n"},
        {"code beyond 1023",
         {"HTTP/1.0" + blanks1015 + "200 OK\r\n"},
         false,
         15,
         "HTTP/1.0" + blanks1015 +
             "200 OK \n 1 response records received\n"
             "** Error: invalid first response record from server\n"},
        {"all records",
         {"HTTP/1.0 201 Created\r\nA: b\r\n\r\nbody"},
         true,
         201,
         "HTTP/1.0 201 Created \nA: b \n \nbody"},
        {"slow",
         {"HTTP/1.0 201 Created\r\nX: y\r\n\r\n", 1, 3},
         false,
         201,
         "HTTP/1.0 201 Created \n 3 response records received\n"},
        {"binary garbage",
         {garbage},
         false,
         15,
         garbageshown + " 1 response records received\n"
                        "** Error: invalid first response record from server\n"},
        {"no line feed at all",
         {nolf},
         false,
         15,
         nolf +
             " 0 response records received\n** Error: invalid first response record from server\n"},
        {"long stream",
         {endless, 65536},
         false,
         200,
         "HTTP/1.0 200 OK \n 100001 response records received\n"},
    };
    // Every row sends the same 4-byte file "f"; only the all records row adds -a, which shows the
    // records themselves in place of the count.
    for (const row &r : rows) {
        httppeer peer(r.script);
        std::vector<std::string> args;
        if (r.showall) args.push_back("-a");
        args.push_back(dir.file("f"));
        args.push_back(peer.url("/f"));
        runresult got = runprogram(program, args);
        // Status and shown text are checked for every row, a success as much as a failure.
        EXPECT_EQ(got.status, r.status) << r.name;
        EXPECT_EQ(steadyrate(got.out),
                  transcript(peer.port(),
                             "PUT /f HTTP/1.0\nHost: 127.0.0.1:" + std::to_string(peer.port()) +
                                 "\nContent-Length: 4\n",
                             4, r.shown))
            << r.name;
    }
}

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

// Failures of the connection itself, each with its own exit status: 13 for a failed read, 8 for a
// failed send, 15 when no valid first record arrived, 6 when the connection is refused. The reset
// number 10054 and the refusal number 10061 are expected on every platform alike.
TEST(Webstow, ConnectionFailures) {
    tempdir dir;
    writefile(dir.file("f"), "data");

    // Reset after the request: the read fails.
    {
        peerscript script;
        // The peer reads the whole request and then resets, so the sends succeed and the read
        // fails; webstow prints an empty line after the reading line before the error.
        script.reset = true;
        httppeer peer(script);
        runresult got = runprogram(program, {dir.file("f"), peer.url("/f")});
        EXPECT_EQ(got.status, 13);
        EXPECT_NE(got.out.find("Reading response from server...\n\n"
                               "** Error reading from socket, socerrn=10054\n"
                               "   Connection reset by server\n"),
                  std::string::npos)
            << got.out;
    }
    // Reset while the file is still going out: the send fails. The file is
    // far larger than what the two sockets can buffer.
    {
        // 32 << 20 is 32 MB.
        std::string big = patterned(32 << 20);
        writefile(dir.file("big"), big);
        peerscript script;
        // The peer never reads, so webstow's sends stall once both sockets' buffers fill.
        script.readrequest = false;
        script.reset = true;
        // After 200 ms the peer resets, and the send that is blocked then fails with status 8.
        script.pausems = 200; // the header is in by then
        httppeer peer(script);
        runresult got = runprogram(program, {dir.file("big"), peer.url("/big")});
        EXPECT_EQ(got.status, 8);
        const std::string error = "** Error writing to socket, socerrn=10054\n"
                                  "   Connection reset by server\n";
        EXPECT_TRUE(got.out.ends_with(error)) << got.out;
    }
    // Closed at once, nothing read: the request meets either the close or the
    // reset that data sent after it brings, so the run ends in one of three
    // ways, each a failure with its own lines.
    {
        peerscript script;
        script.readrequest = false;
        httppeer peer(script);
        runresult got = runprogram(program, {dir.file("f"), peer.url("/f")});
        const std::string reset = "socerrn=10054\n   Connection reset by server\n";
        // Which of the three endings occurs depends on timing, but each is accepted only with its
        // own status and its own last lines; any other pairing fails.
        bool reported =
            (got.status == 8 && got.out.ends_with("** Error writing to socket, " + reset)) ||
            (got.status == 13 && got.out.ends_with("\n** Error reading from socket, " + reset)) ||
            (got.status == 15 && got.out.ends_with(" 0 response records received\n** Error: "
                                                   "invalid first response record from server\n"));
        EXPECT_TRUE(reported) << got.status << "\n" << got.out;
    }
    // Refused: two lines.
    int port = closedport();
    // closedport gives a port nothing listens on: the output is only the connecting line and the
    // two error lines, and the status is 6.
    runresult got =
        runprogram(program, {dir.file("f"), "http://127.0.0.1:" + std::to_string(port) + "/"});
    EXPECT_EQ(got.status, 6);
    EXPECT_EQ(got.out,
              "Connecting to server 127.0.0.1 (127.0.0.1), port " + std::to_string(port) +
                  " ...\n** Error: unable to connect, socerrn=10061\n   Connection refused\n");
}

// A server that breaks off the TLS handshake: status 14 right after the
// connecting line, and nothing of the request sent.
TEST(Webstow, TlsHandshakeBrokenOff) {
    tempdir dir;
    writefile(dir.file("f"), "data");
    for (bool reset : {false, true}) {
        peerscript script;
        script.readrequest = false; // closes at once
        script.reset = reset;
        httppeer peer(script);
        std::string url = "https://127.0.0.1:" + std::to_string(peer.port()) + "/f";
        // Credentials are given so that any request sent would carry them; the output must end
        // right after the error line, with no "Connected." line, so none was sent.
        runresult got = runprogram(program, {dir.file("f"), url, "user", "pw"});
        EXPECT_EQ(got.status, 14) << reset << got.out;
        std::string expected = "Connecting to server 127.0.0.1 (127.0.0.1), port " +
                               std::to_string(peer.port()) +
                               " ...\n** Error: TLS handshake with server failed: ";
        // The error line ends in a reason that varies; the check asks only that after the fixed
        // prefix the one remaining newline is the output's last character.
        EXPECT_TRUE(got.out.starts_with(expected) && got.out.find('\n', expected.size()) ==
                                                         got.out.size() - 1)
            << reset << got.out;
    }
}

// A file that opens but cannot be read.
TEST(Webstow, UnreadableFile) {
#ifdef _WIN32
    // Its first byte locked by this process: another one may open it but not
    // read there.
    if (underwine()) GTEST_SKIP() << "Wine does not stop a read of a range another process locked";
    tempdir dir;
    const std::string unreadable = dir.file("locked");
    writefile(unreadable, "locked");
    HANDLE holder = CreateFileA(unreadable.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    // Byte 0, one byte long, is locked. Another process may still open the file, as the share mode
    // allows reading, but its read at offset 0 fails, giving error 33.
    ASSERT_TRUE(LockFile(holder, 0, 0, 1, 0));
    const std::string reason = "** Error 33 (File lock violation)";
#else
    // Opening it works and a size is found, so the request goes out before the read at offset 0
    // fails.
    const std::string unreadable = "/proc/self/mem"; // fails at offset 0
    const std::string reason = "** Error ";
#endif
    // The peer's answer is never reached: the run ends while sending the file.
    httppeer peer({"HTTP/1.0 201 Created\r\n"});
    runresult got = runprogram(program, {unreadable, peer.url("/mem")});
#ifdef _WIN32
    // The lock has to hold for the whole run; closing the handle ends it.
    CloseHandle(holder);
#endif
    // Status 12 for a failed read of the local file.
    EXPECT_EQ(got.status, 12);
    // 31 is the length of "Sending file data to server...\n"; what follows must be the read error
    // alone, its reason first and the local file's name last.
    std::string tail = got.out.substr(got.out.find("Sending file data to server...\n") + 31);
    EXPECT_TRUE(tail.starts_with(reason) &&
                tail.ends_with(") reading local file " + unreadable + "\n"))
        << got.out;
}

// Failures before any connection: opening the file, sizing it, resolving the server. Each row
// gives a userid but no password, and the output is checked whole with no prompt in it, so each
// failure comes before the password would be asked.
TEST(Webstow, LocalFileAndServerName) {
    tempdir dir;
    writefile(dir.file("f"), "data");
    // A sparse file of 4 GB: too big, without writing 4 GB.
    writefile(dir.file("huge"), "");
#ifdef _WIN32
    HANDLE huge =
        CreateFileA(dir.file("huge").c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(huge, INVALID_HANDLE_VALUE);
    // The high half of the offset is 1 and the low half 0: the end is set at 2 to the 32nd bytes.
    LONG high = 1;
    SetFilePointer(huge, 0, &high, FILE_BEGIN);
    ASSERT_TRUE(SetEndOfFile(huge));
    CloseHandle(huge);
#else
    // 1LL << 32 is 4294967296 bytes, one more than the largest size webstow accepts, so status 11.
    ASSERT_EQ(truncate(dir.file("huge").c_str(), 1LL << 32), 0);
#endif
#ifdef _WIN32
    const std::string nulldevice = "NUL";
#else
    const std::string nulldevice = "/dev/null";
#endif
    struct row {
        std::string file, url;
        int status;
        std::string out;
    };
    const row rows[] = {
        {dir.file("missing"), "http://127.0.0.1/", 2,
         "** Error 2 (File not found) opening local file: " + dir.file("missing") + "\n"},
        {dir.path(), "http://127.0.0.1/x", 2,
         "** Error 5 (Access denied) opening local file: " + dir.path() + "\n"},
        {dir.file("huge"), "http://127.0.0.1/", 11,
         "** Error: local file is too big. Max size is 4GB (2**32-1 bytes)\n"},
        // A device has no size to announce (nor has a pipe).
        {nulldevice, "http://127.0.0.1/x", 10, "** Error: unable to get size of local file\n"},
        {dir.file("f"), "http://0.0.0.0/", 4,
         "** Error: unable to resolve server name 0.0.0.0 to IP address\n"},
        {dir.file("f"), "http://255.255.255.255:8080/", 4,
         "** Error: unable to resolve server name 255.255.255.255 to IP address\n"},
        {dir.file("f"), "http://no-such-host.invalid/", 4,
         "** Error: unable to resolve server name no-such-host.invalid to IP address\n"},
    };
    for (const row &r : rows) {
        // Every row gives "user" as the userid and no password.
        runresult got = runprogram(program, {r.file, r.url, "user"});
        EXPECT_EQ(got.status, r.status) << r.url;
        EXPECT_EQ(got.out, r.out) << r.url; // and no password asked
    }
}

// The name a URL ending in "/" gets is the local file's name without its
// folder: on Windows after the last '/', '\' or ':' (a drive), elsewhere
// after the last '/'.
TEST(Webstow, LocalNameOfTheTarget) {
    // Each row writes a file under dir, runs webstow with dir as its working folder on the given
    // argument and a URL ending in "/up/", and checks the target in the request line.
    tempdir dir;
    struct row {
        std::string file; // written under dir
        std::string arg;  // the local file as given, run in dir
        std::string target;
    };
#ifdef _WIN32
    // The first two characters of dir's path, the drive of the temporary folder.
    const std::string drive = dir.path().substr(0, 2); // "C:"
    const row rows[] = {
        {"sub/f1", dir.path() + "\\sub\\f1", "/up/f1"},
        {"sub/f2", "sub\\f2", "/up/f2"},
        {"sub/f3", drive + "sub\\f3", "/up/f3"}, // the drive's current folder: dir
        {"f4", drive + "f4", "/up/f4"},
        {"sub/f5", "sub/f5", "/up/f5"},
    };
#else
    const row rows[] = {
        {"sub/f1", dir.path() + "/sub/f1", "/up/f1"},
        {"c:f", "c:f", "/up/c:f"},
        // What a Windows name cannot hold, as a path segment.
        {"a\\b", "a\\b", "/up/a%5Cb"},
        {"q?#", "q?#", "/up/q%3F%23"},
        {"inj\r\nX-Injected: 1", "inj\r\nX-Injected: 1", "/up/inj%0D%0AX-Injected:%201"},
    };
#endif
    // The folder the "sub/" rows write into.
    std::filesystem::create_directory(dir.file("sub"));
    for (const row &r : rows) {
        writefile(dir.file(r.file), "12345");
        httppeer peer({"HTTP/1.0 201 Created\r\n"});
        // The third argument runs webstow in dir, so relative arguments such as "sub\\f2" or "q?#"
        // resolve there.
        runresult got = runprogram(program, {r.arg, peer.url("/up/")}, dir.path());
        EXPECT_EQ(got.status, 201) << r.arg << "\n" << got.out;
        // No option is given, so no Content-Type is sent; only the 5-byte length and the body
        // follow Host.
        EXPECT_EQ(peer.request(), "PUT " + r.target + " HTTP/1.0\r\nHost: 127.0.0.1:" +
                                      std::to_string(peer.port()) +
                                      "\r\nContent-Length: 5\r\n\r\n12345")
            << r.arg;
    }
}
