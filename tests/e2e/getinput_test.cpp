// getinput at a real terminal, through the probe program.
#include "tests/support/dialogue.h"
#include "tests/support/pty.h"
#include "tests/support/tempdir.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The path is built by joining string literals at compile time, so SUITE_TEST_BIN_DIR must expand
// to a string literal.
const std::string probe = SUITE_TEST_BIN_DIR "/inputprobe";

// The probe's arguments: maxlength, mode [, default [, count]].
void runrows(const std::vector<dialogue> &rows, const ptyoptions &options = {}) {
    // Rows run in order, each through its own runatterminal call with the same options.
    for (const dialogue &row : rows)
        runatterminal(probe, row, options);
}

} // namespace

// The rows show the modes: 0 echoes nothing, 1 echoes one star per key, 2 echoes the keys, and 6
// with a third argument starts from that default as if it had been typed. The bracketed line is
// the answer, with bytes above 127 written as \xNN.
TEST(GetinputTerminal, Modes) {
    using namespace keys;
    // With maximum length 4, at most 3 keys are stored, so after "abc" the read ends at once and
    // the CR becomes the second read's empty answer. With maximum length 1, no key fits at all.
    runrows({
        {.name = "echoed",
         .args = {"20", "2"},
         .keys = bytesof("hello\r"),
         .screen = "> hello\n[hello]\n"},
        {.name = "silent",
         .args = {"20", "0"},
         .keys = {"s", "e", "c", "r", "e", "t", backspace, enter},
         .screen = "> \n[secre]\n"},
        {.name = "masked with backspace",
         .args = {"20", "1"},
         .keys = {"a", "b", backspace, "c", enter},
         .screen = "> **\b \b*\n[ac]\n"},
        {.name = "editable default",
         .args = {"20", "6", "10.0.0.1"},
         .keys = {backspace, "2", enter},
         .screen = "> 10.0.0.1\b \b2\n[10.0.0.2]\n"},
        {.name = "backspace on empty line",
         .args = {"20", "2"},
         .keys = {backspace, backspace, "x", enter},
         .screen = "> x\n[x]\n"},
        {.name = "extended keys do nothing",
         .args = {"20", "2"},
         .keys = {up, left, home, del, insert, pgdn, f1, f5, "z", enter},
         .screen = "> z\n[z]\n"},
        {.name = "control keys and Ctrl+C ignored",
         .args = {"20", "2"},
         .keys = {ctrlc, tab, esc, "k", enter},
         .screen = "> k\n[k]\n"},
        {.name = "full line ends without Enter; Enter left for the next read",
         .args = {"4", "2", "", "2"},
         .keys = bytesof("abc\r"),
         .screen = "> abc\n[abc]\n> \n[]\n"},
        {.name = "maximum length 1 reads no key",
         .args = {"1", "2"},
         .keys = {},
         .screen = "> \n[]\n"},
        {.name = "characters above 127",
         .args = {"20", "2"},
         .keys = {"\xe9", enter},
         .screen = "> \xe9\n[\\xE9]\n"},
        // One key press is one key.
        {.name = "a UTF-8 character stored whole, shown as one, erased whole",
         .args = {"20", "2"},
         .keys = {"a", "\xc3\xa9", backspace, "\xc3\xbc", enter},
         .screen = "> a\xc3\xa9\b \b\xc3\xbc\n[a\\xC3\\xBC]\n"},
        {.name = "a UTF-8 character masked as one",
         .args = {"20", "1"},
         .keys = {"\xc3\xa9", "x", enter},
         .screen = "> **\n[\\xC3\\xA9x]\n"},
        {.name = "one that does not fit whole is refused",
         .args = {"3", "2"},
         .keys = {"a", "\xc3\xa9", "b"},
         .screen = "> ab\n[ab]\n"},
        {.name = "Alt+Backspace erases; Alt+Up stores nothing",
         .args = {"20", "1"},
         .keys = {"a", "b", "\x1b\x7f", "\x1b\x1b[A", "c", enter},
         .screen = "> **\b \b*\n[ac]\n"},
        {.name = "unknown and cut-off sequences store nothing",
         .args = {"20", "2"},
         .keys = {"\x1b[99~", "\x1b[1;5", "\x1b", "x", enter},
         .screen = "> x\n[x]\n"},
        {.name = "a whole answer in one write",
         .args = {"20", "2"},
         .keys = {"hello\r"},
         .screen = "> hello\n[hello]\n"},
    });
}

// Here the row expects ^H to erase a key, while byte 127 is stored and shown as an ordinary
// character.
TEST(GetinputTerminal, Code127IsACharacterWhenBackspaceSendsCtrlH) {
    ptyoptions options;
    options.erasebackspace = true;
    // The literal is split after \x7f because a hex escape takes every hex digit that follows it,
    // so "\x7fa" would be one out-of-range escape.
    runrows({{.name = "127 stored, ^H erases",
              .args = {"20", "2"},
              .keys = {"\x7f", "a", "\b", keys::enter},
              .screen = "> \x7f"
                        "a\b \b\n[\\x7F]\n"}},
            options);
}

// The echo of the keys must reach the terminal, while the prompt and the bracketed answer go to
// the redirected standard output.
TEST(GetinputTerminal, EchoReachesTheTerminalWhenOutputIsRedirected) {
    tempdir dir;
    ptyoptions options;
    options.stdoutfile = dir.path() + "/out";
    ptyprocess p;
    // ASSERT ends the test here, because every later call needs a running process.
    ASSERT_TRUE(p.start(probe, {"20", "2"}, options));
    ASSERT_TRUE(p.typetext("hi\r"));
    // Waiting for exit first means all output is written before the screen and the file are
    // compared.
    EXPECT_EQ(p.wait(), 0);
    EXPECT_EQ(p.screen(), "hi\n");
    EXPECT_EQ(readfile(options.stdoutfile), "> [hi]\n");
}
