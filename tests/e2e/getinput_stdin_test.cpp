// getinput without a terminal or console: keys are standard input and the
// echo goes to standard output.
#include "tests/support/dialogue.h"
#include "tests/support/run.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const std::string probe = SUITE_TEST_BIN_DIR "/inputprobe";

} // namespace

// The probe reads the number of lines its last argument gives.
TEST(GetinputNoTerminal, KeysAreStandardInput) {
    const dialogue rows[] = {
        // LF, CR LF and CR are each one line end, and so is the end of input,
        // from then on.
        {.name = "LF, CR LF, end of input",
         .args = {"20", "2", "", "4"},
         .input = "abc\nxy\b\r\nlast",
         .screen = "> abc\n[abc]\n> xy\b \b\n[x]\n> last\n[last]\n> \n[]\n"},
        {.name = "CR",
         .args = {"20", "2", "", "2"},
         .input = "abc\rxy\r",
         .screen = "> abc\n[abc]\n> xy\n[xy]\n"},
        {.name = "CR CR and LF CR are two",
         .args = {"20", "2", "", "5"},
         .input = "a\r\rb\n\rc",
         .screen = "> a\n[a]\n> \n[]\n> b\n[b]\n> \n[]\n> c\n[c]\n"},
        // A UTF-8 character is one key: Backspace erases it whole.
        {.name = "UTF-8",
         .args = {"20", "2", "", "1"},
         .input = "\xc3\xa9x\b\b\xc3\xbc\r",
         .screen = "> \xc3\xa9x\b \b\b \b\xc3\xbc\n[\\xC3\\xBC]\n"},
    };
    for (const dialogue &row : rows)
        runwithoutterminal(probe, row);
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
