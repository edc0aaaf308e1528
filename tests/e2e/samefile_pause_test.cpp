// samefile at a terminal: the pause after a pair that went wrong, and the bell.
#include "tests/support/dialogue.h"
#include "tests/support/pty.h"
#include "tests/support/samefilesupport.h"
#include "tests/support/tempdir.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>

namespace {

// SUITE_BIN_DIR is joined to the literal by adjacent-literal concatenation, so it must expand to a
// string literal.
const std::string program = SUITE_BIN_DIR "/samefile";
// With -pause this text follows each pair that differed or failed, after that pair's sizes line if
// it has one, and the program then waits for a key.
const std::string pausetext = "\nPress any key to continue, or Esc to stop\n";
const std::string found3 = foundline(3);

// Each pair's output starts with a blank line, then both names exactly as the program builds them,
// e.g. "old/a" from the folder "old" plus the matched name.
std::string comparing(const std::string &a, const std::string &b) {
    return "\nComparing files " + a + " and " + b + "\n";
}

// Three pairs under old/: a differs, b is missing there, c differs.
const folderfiles pairs = {{"a", "aa"}, {"old/a", "ab"}, {"b", "b"}, {"c", "c"}, {"old/c", ""}};

// The same in a folder of their own.
struct threepairs {
    tempdir dir;
    // Building a fresh threepairs gives each run an untouched copy of the same five files.
    threepairs() {
        // "old" has to exist before "old/a" and "old/c" can be written into it.
        EXPECT_EQ(mkdir(dir.file("old").c_str(), 0777), 0);
        // Each entry of pairs holds bytes, so the dereference is always valid. No "old/b" is
        // written, which is what makes the second pair fail to open.
        for (const auto &[name, bytes] : pairs)
            writefile(dir.file(name), *bytes);
    }
};

// "aa" against "ab": the first unequal byte is at index 1, and both sizes are 2.
const std::string pair1 = comparing("a", "old/a") + "** Files differ at displacement 1\n";
const std::string sizes1 = "   File sizes: 2 2\n";
// An open failure prints no sizes line, so pausetext follows the error line directly.
const std::string pair2 =
    comparing("b", "old/b") + "** Cannot open 2nd file: Error 2 - File not found\n";
// "c" against an empty file differs at displacement 0, where the shorter file ends.
const std::string pair3 = comparing("c", "old/c") + "** Files differ at displacement 0\n";
const std::string sizes3 = "   File sizes: 1 0\n";
// One missing file and two unequal pairs; in these tests that combination exits with status 2.
const std::string summary = found3 +
                            "***** Error summary:\n   1 file(s) not found (or read error)\n"
                            "   2 file(s) not equal\n";

} // namespace

TEST(SamefileTerminal, PauseKeys) {
    // Each row types one key per pause. When Esc answers a pause, the run ends with status 16 and
    // the screen stops at that pause. When every pause gets a key other than Esc, the summary is
    // printed and the status is 2.
    const dialogue rows[] = {
        {.name = "any key continues",
         .args = {"*", "old", "-nobeep", "-pause"},
         .keys = {"x", keys::enter, " "},
         .screen =
             pair1 + sizes1 + pausetext + pair2 + pausetext + pair3 + sizes3 + pausetext + summary,
         .status = 2,
         .before = pairs},
        {.name = "Esc stops at once",
         .args = {"*", "old", "-nobeep", "-pause"},
         .keys = {"x", keys::esc},
         .screen = pair1 + sizes1 + pausetext + pair2 + pausetext,
         .status = 16,
         .before = pairs},
        {.name = "Esc at the first pause",
         .args = {"*", "old", "-nobeep", "-pause"},
         .keys = {keys::esc},
         .screen = pair1 + sizes1 + pausetext,
         .status = 16,
         .before = pairs},
        // Keys without a character come in two codes; both are read, and the
        // next pause still waits for a key of its own.
        {.name = "prefixed keys are read whole",
         .args = {"*", "old", "-nobeep", "-pause"},
         .keys = {keys::f1, keys::up, keys::esc},
         .screen = pair1 + sizes1 + pausetext + pair2 + pausetext + pair3 + sizes3 + pausetext,
         .status = 16,
         .before = pairs},
        // One key press is one key: a UTF-8 character answers one pause, and
        // Alt+x is x, not Esc.
        {.name = "a UTF-8 character is one key",
         .args = {"*", "old", "-nobeep", "-pause"},
         .keys = {"\xc3\xa9", "\xc3\xa9", keys::esc},
         .screen = pair1 + sizes1 + pausetext + pair2 + pausetext + pair3 + sizes3 + pausetext,
         .status = 16,
         .before = pairs},
        {.name = "Alt+x continues",
         .args = {"*", "old", "-nobeep", "-pause"},
         .keys = {"\x1bx", keys::esc},
         .screen = pair1 + sizes1 + pausetext + pair2 + pausetext,
         .status = 16,
         .before = pairs},
    };
    for (const dialogue &row : rows)
        runatterminal(program, row);
}

// An equal pair never pauses, so wait() returns 0 without any key being typed.
TEST(SamefileTerminal, NoPauseAfterAnEqualPair) {
    tempdir dir;
    writefile(dir.file("a"), "same");
    ptyoptions options;
    options.cwd = dir.path();
    ptyprocess p;
    ASSERT_TRUE(p.start(program, {"-p", "a", "a"}, options));
    EXPECT_EQ(p.wait(), 0);
    EXPECT_EQ(p.screen(), comparing("a", "a") + "Files compare equal\n");
}

TEST(SamefileTerminal, SinglePairPause) {
    tempdir dir;
    writefile(dir.file("a"), "x");
    ptyoptions options;
    options.cwd = dir.path();
    // The screen is the same for both keys because the pause text is shown before the key is read.
    // Esc exits with 16, while Enter lets the failed pair finish with status 1.
    for (std::string_view key : {keys::esc, keys::enter}) {
        ptyprocess p;
        ASSERT_TRUE(p.start(program, {"-p", "-nob", "a", "missing"}, options));
        ASSERT_TRUE(p.type(key));
        EXPECT_EQ(p.wait(), key == keys::esc ? 16 : 1);
        EXPECT_EQ(p.screen(), comparing("a", "missing") +
                                  "** Cannot open 2nd file: Error 2 - File not found\n" +
                                  pausetext);
    }
}

TEST(SamefileTerminal, BellRingsOnTheTerminalOnly) {
    struct row {
        const char *name;
        bool nobeep, redirect;
        std::string screen, out;
    };
    // A bell after each pair that differed or failed, after its first line.
    const std::string rung = comparing("a", "old/a") + "** Files differ at displacement 1\n\a" +
                             sizes1 + pair2 + "\a" + comparing("c", "old/c") +
                             "** Files differ at displacement 0\n\a" + sizes3 + summary;
    const std::string silent = pair1 + sizes1 + pair2 + pair3 + sizes3 + summary;
    const row rows[] = {
        {"bell", false, false, rung, ""},
        {"-nobeep", true, false, silent, ""},
        {"bell, output redirected", false, true, "\a\a\a", silent},
        {"-nobeep, output redirected", true, true, "", silent},
    };
    for (const row &r : rows) {
        threepairs files;
        ptyoptions options;
        options.cwd = files.dir.path();
        // out.txt lives in its own folder so that "*" in the working folder cannot pick it up as a
        // file to compare.
        tempdir outdir; // not among the files that "*" finds
        if (r.redirect) options.stdoutfile = outdir.file("out.txt");
        std::vector<std::string> args = {"*", "old"};
        if (r.nobeep) args.push_back("-nobeep");
        ptyprocess p;
        ASSERT_TRUE(p.start(program, args, options)) << r.name;
        // The bell settings never change the exit status; all four rows exit with 2.
        EXPECT_EQ(p.wait(), 2) << r.name;
        EXPECT_EQ(p.screen(), r.screen) << r.name;
        if (r.redirect) {
            EXPECT_EQ(readfile(options.stdoutfile), r.out) << r.name;
        }
    }
}
