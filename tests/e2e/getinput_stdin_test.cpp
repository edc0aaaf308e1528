// getinput without a terminal or console: keys are standard input and the
// echo goes to standard output.
#include "tests/support/run.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const std::string probe = SUITE_TEST_BIN_DIR "/inputprobe";

} // namespace

TEST(GetinputNoTerminal, KeysAreStandardInput) {
    struct row {
        const char *name;
        std::string lines; // how many lines the probe reads
        std::string input, out;
    };
    const row rows[] = {
        // LF, CR LF and CR are each one line end, and so is the end of input,
        // from then on.
        {"LF, CR LF, end of input", "4", "abc\nxy\b\r\nlast",
         "> abc\n[abc]\n> xy\b \b\n[x]\n> last\n[last]\n> \n[]\n"},
        {"CR", "2", "abc\rxy\r", "> abc\n[abc]\n> xy\n[xy]\n"},
        {"CR CR and LF CR are two", "5", "a\r\rb\n\rc", "> a\n[a]\n> \n[]\n> b\n[b]\n> \n[]\n> c\n[c]\n"},
        // A UTF-8 character is one key: Backspace erases it whole.
        {"UTF-8", "1", "\xc3\xa9x\b\b\xc3\xbc\r",
         "> \xc3\xa9x\b \b\b \b\xc3\xbc\n[\\xC3\\xBC]\n"},
    };
    for (const row &r : rows) {
        runresult got = runprogram(probe, {"20", "2", "", r.lines}, "", r.input);
        EXPECT_EQ(got.status, 0) << r.name;
        EXPECT_EQ(got.out, r.out) << r.name;
    }
}

// An answer that ends in CR is finished at once: nothing waits for an LF
// that may follow, and one that does follow is not another line.
TEST(GetinputNoTerminal, CRFinishesTheAnswerAtOnce) {
    companion p;
    ASSERT_TRUE(p.start(probe, {"20", "2", "", "2"})) << p.error();
    ASSERT_TRUE(p.write("abc\r"));
    EXPECT_EQ(p.readline(), "> abc");
    EXPECT_EQ(p.readline(), "[abc]");
    ASSERT_TRUE(p.write("\nxy\r"));
    EXPECT_EQ(p.readline(), "> xy");
    EXPECT_EQ(p.readline(), "[xy]");
    EXPECT_EQ(p.finish(), 0);
}
