// The console on Windows: the raw key read and the echo, keys typed into a
// pseudo console.
#include "tests/e2e/rawkeys.h"
#include "tests/support/console_win32.h"
#include "tests/support/run.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>

namespace {

const std::string probe = SUITE_TEST_BIN_DIR "/keyprobe";
const std::string inputprobe = SUITE_TEST_BIN_DIR "/inputprobe";
const std::string chalresp = SUITE_BIN_DIR "/chalresp";

int codecount(const char *codes) {
    return int(std::string(codes).size() / 3);
}

} // namespace

// One program reads all the keys in turn; each key is typed once the codes of
// the one before have shown.
TEST(RawkeyConsole, KeysGiveWindowsCodes) {
    int count = 0;
    for (const rawkeyrow &r : rawkeyrows)
        count += codecount(r.codes);
    consoleprocess p;
    ASSERT_TRUE(p.start(probe, {std::to_string(count)})) << p.error();
    std::string expected;
    for (const rawkeyrow &r : rawkeyrows) {
        std::string codes = r.codes;
        // Wine's console gives the gray keys without the enhanced-key flag
        // that Windows' own sets, and so the prefix 0.
        if (r.gray && underwine()) codes.replace(0, 2, "00");
        ASSERT_TRUE(p.type(r.bytes)) << r.name;
        expected += codes;
        ASSERT_TRUE(p.waitout(expected)) << r.name << ": " << p.out();
    }
    EXPECT_EQ(p.wait(), 0);
    EXPECT_EQ(p.out(), expected + "\n");
}

// With the console mode 0 during the read, Ctrl+C is the key 3 and does not
// end the program.
TEST(RawkeyConsole, CtrlCIsAKey) {
    if (underwine()) GTEST_SKIP() << "Wine's console ends the program on Ctrl+C in any mode";
    consoleprocess p;
    ASSERT_TRUE(p.start(probe, {"2"})) << p.error();
    ASSERT_TRUE(p.type("a"));
    ASSERT_TRUE(p.waitout("61 "));
    ASSERT_TRUE(p.type("\x03"));
    EXPECT_EQ(p.wait(), 0);
    EXPECT_EQ(p.out(), "61 03 \n");
}

// One key press is one key, as at a POSIX terminal: Alt with a letter is the
// letter, and a character beyond ASCII is one key, given as UTF-8 whatever
// the console's code page.
TEST(RawkeyConsole, OneKeyPerPress) {
    consoleprocess p;
    ASSERT_TRUE(p.start(probe, {"3"})) << p.error();
    ASSERT_TRUE(p.type("\x1bx"));
    ASSERT_TRUE(p.waitout("78 ")) << p.out();
    ASSERT_TRUE(p.type("\xc3\xa9"));
    ASSERT_TRUE(p.type("z"));
    EXPECT_EQ(p.wait(), 0);
    EXPECT_EQ(p.out(), "78 c3 7a \n");
}

TEST(GetinputConsole, CharacterBeyondASCIIStoredAsUTF8) {
    consoleprocess p;
    ASSERT_TRUE(p.start(inputprobe, {"20", "1"})) << p.error();
    for (const char *key : {"\xc3\xa9", "\xe2\x82\xac", "\x7f", "x", "\r"})
        ASSERT_TRUE(p.type(key));
    EXPECT_EQ(p.wait(), 0);
    EXPECT_EQ(p.out(), "> [\\xC3\\xA9x]\n");
}

// The echo goes to the console itself: standard output, a pipe here, holds
// only what the programs print.
TEST(EchoConsole, StandardOutputHoldsNoEcho) {
    struct row {
        const std::string &program;
        std::vector<std::string> args;
        const char *typed;
        std::string out;
    };
    const row rows[] = {
        {inputprobe, {"20", "2"}, "hi\x7f\r", "> [h]\n"},
        {inputprobe, {"20", "1"}, "pw\r", "> [pw]\n"},
        {chalresp,
         {"message "},
         "digest\r",
         "Calculates MD5 digest of Challenge + password\nUsing challenge string: message \n"
         "Enter password: MD5 digest in hex: f96b697d7cb7938d525a2f31aaf161d0\n"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.typed);
        consoleprocess p;
        ASSERT_TRUE(p.start(r.program, r.args)) << p.error();
        for (const char *k = r.typed; *k != 0; k++)
            ASSERT_TRUE(p.type(std::string(1, *k)));
        EXPECT_EQ(p.wait(), 0);
        EXPECT_EQ(p.out(), r.out);
    }
}

// A suite program prints in UTF-8 on the console for its run and gives the
// console its own output code page back at the end; the program that started
// it sees that code page before and after.
TEST(CodepageConsole, UTF8ForTheRunOnly) {
    consoleprocess p;
    ASSERT_TRUE(p.start(SUITE_TEST_BIN_DIR "/codepageprobe", {SUITE_TEST_BIN_DIR "/codepageprobeutf8.exe"}))
        << p.error();
    EXPECT_EQ(p.wait(), 0);
    const std::string own = p.out().substr(0, p.out().find('\n'));
    EXPECT_NE(own, "65001");
    EXPECT_EQ(p.out(), own + "\n65001\n" + own + "\n");
}
