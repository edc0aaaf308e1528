// The raw key read on POSIX, keys typed at a pseudo-terminal.
#include "tests/e2e/rawkeys.h"
#include "tests/support/pty.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

namespace {

const std::string probe = SUITE_TEST_BIN_DIR "/keyprobe";

} // namespace

TEST(RawkeyTerminal, KeysGiveWindowsCodes) {
    int count = 0;
    std::string expected;
    for (const rawkeyrow &r : rawkeyrows) {
        count += int(std::string(r.codes).size() / 3);
        expected += r.codes;
    }
    // Ctrl+C too: signal keys are off during the read.
    ptyprocess p;
    ASSERT_TRUE(p.start(probe, {std::to_string(count + 1)})) << p.error();
    for (const rawkeyrow &r : rawkeyrows)
        ASSERT_TRUE(p.type(r.bytes)) << r.name;
    ASSERT_TRUE(p.type(keys::ctrlc));
    EXPECT_EQ(p.wait(), 0);
    EXPECT_EQ(p.screen(), expected + "03 \n");
}

// One key press is one key, typed ahead or not; what stands for no key gives
// no code.
TEST(RawkeyTerminal, OneKeyPerPress) {
    struct row {
        const char *name;
        std::string_view bytes; // in one write
        const char *codes;
        bool pause = false; // time enough after it to end a sequence
    };
    const row rows[] = {
        {"Alt+x is x", "\x1bx", "78 "},
        {"Alt+Backspace is Backspace", "\x1b\x7f", "08 "},
        {"Alt+Up is Up", "\x1b\x1b[A", "e0 48 "},
        {"a UTF-8 character: one key, its first byte", "\xc3\xa9", "c3 "},
        {"a lone Esc", keys::esc, "1b "},
        {"an unknown sequence", "\x1b[99~", ""},
        {"a sequence cut off", "\x1b[1", "", true},
        {"Ctrl+2 (NUL)", std::string_view("\0", 1), "00 03 "},
        {"keys typed in one write", "ab\x1b[Bc", "61 62 e0 50 63 "},
    };
    int count = 0;
    std::string expected;
    for (const row &r : rows) {
        count += int(std::string(r.codes).size() / 3);
        expected += r.codes;
    }
    ptyprocess p;
    ASSERT_TRUE(p.start(probe, {std::to_string(count)}));
    for (const row &r : rows) {
        ASSERT_TRUE(p.type(r.bytes)) << r.name;
        if (r.pause) std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    EXPECT_EQ(p.wait(), 0);
    EXPECT_EQ(p.screen(), expected + "\n");
}
