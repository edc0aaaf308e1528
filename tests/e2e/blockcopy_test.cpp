// The numbered-handle file layer (through filprobe, which drives it from a
// script) and blockcopy's dialogues, answers given on standard input.
#include "tests/support/dialogue.h"
#include "tests/support/filetests.h"
#include "tests/support/run.h"
#include "tests/support/tempdir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// SUITE_TEST_BIN_DIR is joined to "/filprobe" by adjacent string literals, so the macro must
// expand to a string literal.
const std::string probe = SUITE_TEST_BIN_DIR "/filprobe";
const std::string prog = SUITE_BIN_DIR "/blockcopy";
// The line the file layer prints after each of its error messages before the process ends; every
// row that expects status 1 from a layer error ends with it.
const std::string ended = "   Program terminated\n";

// Returns `times` copies of `line`; a count of zero or less gives an empty string.
std::string repeat(const std::string &line, int times) {
    std::string s;
    for (int i = 0; i < times; i++)
        s += line;
    return s;
}

// The probe's report of a successful open: the handle number it got and the file's size, so
// opened(2, 3) is "open 2 size 3\n".
std::string opened(int number, int size) {
    return "open " + std::to_string(number) + " size " + std::to_string(size) + "\n";
}

// Scripts of operations as the probe's input, each row in a folder of its
// own holding `files`.
void runscripts(const folderfiles &files, std::vector<dialogue> rows) {
    // `rows` is a by-value copy, so adding the shared files to each row's `before` leaves the
    // caller's list untouched; each row then runs in a folder of its own.
    for (dialogue &row : rows) {
        row.before.insert(files.begin(), files.end());
        runwithoutterminal(probe, row);
    }
}

// A script run in a given folder: its status and all the probe printed.
void runscript(const tempdir &dir, const std::string &script, int status, const std::string &out) {
    // Runs the probe with no arguments in `dir`, feeding `script` as standard input, and compares
    // the exit status and the whole output.
    runresult got = runprogram(probe, {}, dir.path(), script);
    EXPECT_EQ(got.status, status);
    EXPECT_EQ(got.out, out);
}

} // namespace

TEST(FileLayer, NumbersTableAndLimits) {
    const std::string invalid = "** Error: Invalid file handle (for filrd() etc.): ";
    std::string twenty, twentyopened;
    // Twenty read-mode opens of the same file; the expected handles are 1 to 20, each reporting
    // the 3-byte size of "abc".
    for (int i = 1; i <= 20; i++) {
        twenty += "open f 0 0\n";
        twentyopened += opened(i, 3);
    }
    // The rows pin the numbering rules: handles start at 1, at most 20 are open at once, a close
    // lets the next open take the lowest free number, and handle 0, closed handles and numbers
    // never handed out all get the invalid-handle message and status 1. After closing 2 and then
    // the top handle 3, the next two opens get 2 and then 3 again.
    runscripts(
        {{"f", "abc"}},
        {
            {.name = "twenty open, the 21st refused",
             .input = twenty + "open f 0 0\n",
             .screen =
                 twentyopened + "** filopen() error: Too many open files. Max is 20\n" + ended,
             .status = 1},
            {.name = "twenty after closing one",
             .input = twenty + "close 20\nopen f 0 0\n",
             .screen = twentyopened + "close\n" + opened(20, 3) + "end\n"},
            {.name = "the lowest free number again",
             .input = repeat("open f 0 0\n", 3) + "close 2\nopen f 0 0\n",
             .screen =
                 opened(1, 3) + opened(2, 3) + opened(3, 3) + "close\n" + opened(2, 3) + "end\n"},
            {.name = "high-water count lowered by one",
             .input = repeat("open f 0 0\n", 3) + "close 2\nclose 3\nrd 3 1\n",
             .screen = opened(1, 3) + opened(2, 3) + opened(3, 3) + "close\nclose\n" + invalid +
                       "3\n" + ended,
             .status = 1},
            {.name = "the freed slot below the top is found",
             .input = repeat("open f 0 0\n", 3) + "close 2\nclose 3\nopen f 0 0\nopen f 0 0\n",
             .screen = opened(1, 3) + opened(2, 3) + opened(3, 3) + "close\nclose\n" +
                       opened(2, 3) + opened(3, 3) + "end\n"},
            {.name = "number 0",
             .input = "open f 0 0\nrd 0 1\n",
             .screen = opened(1, 3) + invalid + "0\n" + ended,
             .status = 1},
            {.name = "above the high-water count",
             .input = "open f 0 0\npos 2 0 0\n",
             .screen = opened(1, 3) + invalid + "2\n" + ended,
             .status = 1},
            {.name = "closed twice",
             .input = "open f 0 0\nclose 1\nclose 1\n",
             .screen = opened(1, 3) + "close\n" + invalid + "1\n" + ended,
             .status = 1},
            {.name = "no file open",
             .input = "wr 1 x\n",
             .screen = invalid + "1\n" + ended,
             .status = 1},
        });
}

TEST(FileLayer, OperationsAndTheirChecks) {
    // Against f ("abcdef") and an empty g. A read must get its full length: position 4 plus 3
    // bytes asks for bytes 4 to 6 of a 6-byte file and fails instead of returning 2. Handle 9 is
    // never opened, yet the type, displ and length checks report first, so arguments are checked
    // before the handle is looked up. type1 takes only 0 or 1 and type2 only 0. Opening a missing
    // file with type1 1 does not create it. Writing at displ 3 of an empty file leaves three zero
    // bytes before "xy".
    runscripts(
        {{"f", "abcdef"}, {"g", ""}},
        {
            {.name = "read, position, read",
             .input = "open f 0 0\nrd 1 2\npos 1 4 0\nrd 1 2\nclose 1\n",
             .screen = opened(1, 6) + "rd ab\npos\nrd ef\nclose\nend\n"},
            {.name = "read up to the end",
             .input = "open f 0 0\nrd 1 6\n",
             .screen = opened(1, 6) + "rd abcdef\nend\n"},
            {.name = "short read",
             .input = "open f 0 0\npos 1 4 0\nrd 1 3\n",
             .screen =
                 opened(1, 6) + "pos\n** Error in filrd(): Error reading from the file\n" + ended,
             .status = 1},
            {.name = "displ 0x7FFFFFFF accepted",
             .input = "open f 0 0\npos 1 0x7FFFFFFF 0\n",
             .screen = opened(1, 6) + "pos\nend\n"},
            {.name = "displ 0x80000000 refused",
             .input = "open f 0 0\npos 1 0x80000000 0\n",
             .screen = opened(1, 6) + "** Error: Invalid displ arg in call to filpos()\n" + ended,
             .status = 1},
            {.name = "type before number",
             .input = "pos 9 0 1\n",
             .screen = "** Error: Invalid type arg in call to filpos()\n" + ended,
             .status = 1},
            {.name = "displ before number",
             .input = "pos 9 0x80000000 0\n",
             .screen = "** Error: Invalid displ arg in call to filpos()\n" + ended,
             .status = 1},
            {.name = "read length",
             .input = "rd 9 0x80000000\n",
             .screen = "** Error in filrd(): length exceeds 0x7FFFFFFF\n" + ended,
             .status = 1},
            {.name = "write length",
             .input = "wrlen 9 0x80000000\n",
             .screen = "** Error in filwr(): length exceeds 0x7FFFFFFF\n" + ended,
             .status = 1},
            {.name = "type1 2",
             .input = "open f 2 0\n",
             .screen = "** Error: Invalid type1 or type2 arg in call to filopen()\n" + ended,
             .status = 1},
            {.name = "type1 -1",
             .input = "open f -1 0\n",
             .screen = "** Error: Invalid type1 or type2 arg in call to filopen()\n" + ended,
             .status = 1},
            {.name = "type2 1",
             .input = "open f 0 1\n",
             .screen = "** Error: Invalid type1 or type2 arg in call to filopen()\n" + ended,
             .status = 1},
            {.name = "missing file is not created",
             .input = "open missing 1 0\n",
             .screen = "** Error in filopen(): unable to open file missing\n" + ended,
             .status = 1,
             .after = {{"missing", std::nullopt}}},
            {.name = "a folder",
             .input = "open . 0 0\n",
             .screen = "** Error in filopen(): unable to open file .\n" + ended,
             .status = 1},
            {.name = "writing to a file open for reading",
             .input = "open f 0 0\nwr 1 x\n",
             .screen = opened(1, 6) + "** Error in filwr(): Error writing to the file\n" + ended,
             .status = 1},
            {.name = "writing past the end",
             .input = "open g 1 0\npos 1 3 0\nwr 1 xy\nclose 1\n",
             .screen = opened(1, 0) + "pos\nwr\nclose\nend\n",
             .after = {{"g", std::string("\0\0\0xy", 5)}}},
        });
}

TEST(FileLayer, SharingAndSize) {
    // This folder is for the 4 GB file and the held file further down; the scripts passed to
    // runscripts each get a folder of their own.
    tempdir dir;
    writefile(dir.file("f"), "abc");
    // Expected whenever an open of f is refused because the file is already open in a clashing
    // mode.
    const std::string refused = "** Error in filopen(): unable to open file f\n" + ended;
    // Two readers may share f, but a reader and a writer clash in either order, and spelling the
    // name "./f" is still the same file.
    runscripts(
        {{"f", "abc"}},
        {
            {.name = "two readers",
             .input = "open f 0 0\nopen f 0 0\n",
             .screen = opened(1, 3) + opened(2, 3) + "end\n"},
            {.name = "reader then writer",
             .input = "open f 0 0\nopen f 1 0\n",
             .screen = opened(1, 3) + refused,
             .status = 1},
            {.name = "writer then reader",
             .input = "open f 1 0\nopen f 0 0\n",
             .screen = opened(1, 3) + refused,
             .status = 1},
            {.name = "another spelling",
             .input = "open f 0 0\nopen ./f 1 0\n",
             .screen = opened(1, 3) + "** Error in filopen(): unable to open file ./f\n" + ended,
             .status = 1},
        });

    // A file of 4 GB has no 32-bit size. (Wine's SetFilePointer without a
    // high word gives the low half instead of failing past 4 GB.)
    if (!underwine()) {
        // 0x100000000 is 2^32, one byte more than a 32-bit size can hold; ASSERT_TRUE ends the
        // test if the file cannot be made.
        ASSERT_TRUE(filetests::bigfile(dir.file("big"), 0x100000000ULL));
        runscript(dir, "open big 0 0\n", 1,
                  "** Error in filopen(): unable to get size of file big\n" + ended);
    }

    // Another process holds the file for writing, sharing reads.
    companion held;
    // Per the comment above, holdopen takes f for writing while sharing reads; the probe's read
    // open is still expected to be refused.
    ASSERT_TRUE(held.start(SUITE_TEST_BIN_DIR "/holdopen", {dir.file("f"), "w", "r"})) << held.error();
    // Waiting for "held" makes sure the hold is in place before the probe runs; without it the
    // probe could open f first and succeed.
    ASSERT_EQ(held.readline(), "held");
    runscript(dir, "open f 0 0\n", 1, refused);
    // finish() gives holdopen's exit status, which must be 0 once the probe has run.
    EXPECT_EQ(held.finish(), 0);
}

// ---- the program ---------------------------------------------------------------

namespace {

const std::string title = "Copy 512-byte blocks from one file to another\n";
const std::string asksource = "Enter source file name: ";
const std::string askstart = "Enter start block # (0,1,..) in source file: ";
const std::string askcount = "Enter # of blocks to copy: ";
const std::string asktarget = "Enter target file name: ";
const std::string asktargetstart = "Enter start block # (0,1,..) in target file: ";

// Blocks are counted by integer division, so 1537 bytes report 3 blocks and 700 report 1.
std::string sizeline(unsigned long size) {
    return "File size = " + std::to_string(size) + " bytes = " + std::to_string(size / 512) +
           " blocks\n";
}

// The dialogue up to the range check, for a source of `size` bytes.
std::string sourcepart(unsigned long size) {
    // The prompts carry no newline and the answers are not echoed, because runwithoutterminal
    // feeds standard input directly.
    return title + asksource + sizeline(size) + askstart + askcount;
}

// Deterministic test bytes; the seed makes each file's contents differ. For seed 1, byte 0 is 1>>2
// = 0 and byte 1 is 132>>2 = 33.
std::string content(size_t size, unsigned seed) {
    std::string s(size, 0);
    for (size_t i = 0; i < size; i++)
        s[i] = (char)((i * 131 + seed) >> 2);
    return s;
}

} // namespace

TEST(Blockcopy, Dialogues) {
    const std::string src1536 = content(1536, 1), src1537 = content(1537, 2);
    const std::string oldtarget = content(700, 3);
    // Error for a refused block range; the program then exits with status 2.
    const std::string range = "** Error: specified blocks exceed end of source file\n";
    // Same text as `ended`: a failure inside the file layer ends the program with status 1.
    const std::string layer = "   Program terminated\n";
    // Blocks 1 and 2 of the source (bytes 512 to 1535) land at target block 3, byte 1536. The
    // 700-byte target gains 3*512-700 = 836 zero bytes before them.
    const std::string gap = oldtarget + std::string(3 * 512 - 700, 0) + src1536.substr(512, 1024);
    const folderfiles files = {{"s1536", src1536}, {"s1537", src1537}, {"t", oldtarget}};
    // Answers are whitespace-separated words, so spaces, tabs, blank lines or a last word with no
    // newline all work. Only whole 512-byte blocks count: start 1 plus 3 blocks passes the 3
    // blocks of a 1536-byte source and is refused. A negative start or count gives the same range
    // error. Target block 4194304 is byte 4194304*512 = 2^31, just past the displ limit, and
    // 8388608*512 = 2^32 is refused instead of wrapping to 0. The source as target, by any
    // spelling, is refused by the layer's sharing check.
    const dialogue rows[] = {
        {.name = "all three blocks",
         .input = "s1536 0 3 t 0\n",
         .screen = sourcepart(1536) + asktarget + sizeline(700) + asktargetstart +
                   "3 blocks copied from block 0 to block 0\n",
         .before = files,
         .after = {{"t", src1536}}},
        {.name = "one block more than there is",
         .input = "s1536 1 3\n",
         .screen = sourcepart(1536) + range,
         .status = 2,
         .before = files},
        {.name = "a partial last block is no block",
         .input = "s1537 0 3 t 0\n",
         .screen = sourcepart(1537) + asktarget + sizeline(700) + asktargetstart +
                   "3 blocks copied from block 0 to block 0\n",
         .before = files,
         .after = {{"t", src1537.substr(0, 1536)}}},
        {.name = "count 0",
         .input = "s1536 0 0 t 5\n",
         .screen = sourcepart(1536) + asktarget + sizeline(700) + asktargetstart +
                   "0 blocks copied from block 0 to block 5\n",
         .before = files},
        {.name = "negative start",
         .input = "s1536 -1 1\n",
         .screen = sourcepart(1536) + range,
         .status = 2,
         .before = files},
        {.name = "negative count",
         .input = "s1536\n0\n-1\n",
         .screen = sourcepart(1536) + range,
         .status = 2,
         .before = files},
        {.name = "the target grows with a gap",
         .input = "s1536\t1  2\n\nt\n3\n",
         .screen = sourcepart(1536) + asktarget + sizeline(700) + asktargetstart +
                   "2 blocks copied from block 1 to block 3\n",
         .before = files,
         .after = {{"t", gap}}},
        {.name = "into the middle of the target",
         .input = "s1536 2 1 t 0",
         .screen = sourcepart(1536) + asktarget + sizeline(700) + asktargetstart +
                   "1 blocks copied from block 2 to block 0\n",
         .before = files,
         .after = {{"t", src1536.substr(1024, 512) + oldtarget.substr(512)}}},
        {.name = "the source as target",
         .input = "s1536 0 1 s1536 0\n",
         .screen = sourcepart(1536) + asktarget +
                   "** Error in filopen(): unable to open file s1536\n" + layer,
         .status = 1,
         .before = files},
        {.name = "the source as target by another path",
         .input = "s1536 0 1 ./s1536 0\n",
         .screen = sourcepart(1536) + asktarget +
                   "** Error in filopen(): unable to open file ./s1536\n" + layer,
         .status = 1,
         .before = files},
        {.name = "a target that does not exist",
         .input = "s1536 0 1 missing 0\n",
         .screen = sourcepart(1536) + asktarget +
                   "** Error in filopen(): unable to open file missing\n" + layer,
         .status = 1,
         .before = files,
         .after = {{"missing", std::nullopt}}},
        {.name = "target block 4194304",
         .input = "s1536 0 1 t 4194304\n",
         .screen = sourcepart(1536) + asktarget + sizeline(700) + asktargetstart +
                   "** Error: Invalid displ arg in call to filpos()\n" + layer,
         .status = 1,
         .before = files},
        {.name = "target block 8388608 does not wrap to 0",
         .input = "s1536 0 1 t 8388608\n",
         .screen = sourcepart(1536) + asktarget + sizeline(700) + asktargetstart +
                   "** Error: Invalid displ arg in call to filpos()\n" + layer,
         .status = 1,
         .before = files},
    };
    // Each row runs in its own folder seeded from `before`; its screen, status and `after` files
    // are checked.
    for (const dialogue &row : rows)
        runwithoutterminal(prog, row);
}

TEST(Blockcopy, BadAnswersEndBeforeAnythingIsWritten) {
    tempdir dir;
    const std::string source = content(1536, 4), target = content(600, 5);
    // 199 characters is the longest name accepted; one more is refused.
    const std::string name199(199, 'n'), name200(200, 'n');
    const std::string toolong = "** Error: file name longer than 199 characters\n";
    const std::string nonumber = "** Error: end of input where a number was expected\n";
    const std::string noname = "** Error: end of input where a file name was expected\n";
    // Message for an answer that is not a number in ±4294967295. A long item is cut to 199
    // characters plus "...", as the 250-digit row expects.
    auto notnumber = [](const std::string &item) {
        return "** Error: not a number from -4294967295 to 4294967295: " + item + "\n";
    };
    // The screen up to the start-block prompt; rows that fail there end right after it.
    const std::string upto = title + asksource + sizeline(1536) + askstart;
    // The screen up to the target-start prompt, after both files' size lines.
    const std::string totarget = upto + askcount + asktarget + sizeline(600) + asktargetstart;
    // Every row ends with status 3. The error appears at the prompt where the bad answer is read:
    // a lone "-" passes the start and fails at the count. The rows with 200-character names expect
    // no file of that name afterwards.
    const dialogue rows[] = {
        {.name = "no answers at all",
         .input = "",
         .screen = title + asksource + noname,
         .status = 3,
         .before = {{"s", source}, {"t", target}}},
        {.name = "blanks only",
         .input = " \n\t\n",
         .screen = title + asksource + noname,
         .status = 3,
         .before = {{"s", source}, {"t", target}}},
        {.name = "source name of 200 characters",
         .input = name200 + " 0 1 t 0\n",
         .screen = title + asksource + toolong,
         .status = 3,
         .before = {{"s", source}, {"t", target}},
         .after = {{name200, std::nullopt}}},
        {.name = "a word for the start",
         .input = "s x 1 t 0\n",
         .screen = upto + notnumber("x"),
         .status = 3,
         .before = {{"s", source}, {"t", target}}},
        {.name = "digits then letters",
         .input = "s 12abc 1 t 0\n",
         .screen = upto + notnumber("12abc"),
         .status = 3,
         .before = {{"s", source}, {"t", target}}},
        {.name = "a sign alone",
         .input = "s 0 - t 0\n",
         .screen = upto + askcount + notnumber("-"),
         .status = 3,
         .before = {{"s", source}, {"t", target}}},
        {.name = "beyond 32 bits",
         .input = "s 4294967296 1 t 0\n",
         .screen = upto + notnumber("4294967296"),
         .status = 3,
         .before = {{"s", source}, {"t", target}}},
        {.name = "beyond 32 bits negative",
         .input = "s -4294967296 1 t 0\n",
         .screen = upto + notnumber("-4294967296"),
         .status = 3,
         .before = {{"s", source}, {"t", target}}},
        {.name = "a long number",
         .input = "s " + std::string(250, '1') + " 1 t 0\n",
         .screen = upto + notnumber(std::string(199, '1') + "..."),
         .status = 3,
         .before = {{"s", source}, {"t", target}}},
        {.name = "input ends at the start",
         .input = "s",
         .screen = upto + nonumber,
         .status = 3,
         .before = {{"s", source}, {"t", target}}},
        {.name = "input ends at the count",
         .input = "s 0\n",
         .screen = upto + askcount + nonumber,
         .status = 3,
         .before = {{"s", source}, {"t", target}}},
        {.name = "input ends at the target name",
         .input = "s 0 1\n",
         .screen = upto + askcount + asktarget + noname,
         .status = 3,
         .before = {{"s", source}, {"t", target}}},
        {.name = "target name of 200 characters",
         .input = "s 0 1 " + name200 + " 0\n",
         .screen = upto + askcount + asktarget + toolong,
         .status = 3,
         .before = {{"s", source}, {"t", target}},
         .after = {{name200, std::nullopt}}},
        {.name = "input ends at the target block",
         .input = "s 0 1 t",
         .screen = totarget + nonumber,
         .status = 3,
         .before = {{"s", source}, {"t", target}}},
        {.name = "a word for the target block",
         .input = "s 0 1 t zero\n",
         .screen = totarget + notnumber("zero"),
         .status = 3,
         .before = {{"s", source}, {"t", target}}},
    };
    for (const dialogue &row : rows)
        runwithoutterminal(prog, row);

    // 199 characters are a name like any other, and the biggest numbers and
    // their signs are read as such.
    writefile(dir.file(name199), source);
    writefile(dir.file("s"), source);
    writefile(dir.file("t"), target);
    // "+0" is read as 0, and a count of -4294967295 comes out as 1 block, which is 2^32 -
    // 4294967295.
    runresult got = runprogram(prog, {}, dir.path(), name199 + " +0 -4294967295 t 0\n");
    EXPECT_EQ(got.status, 0);
    EXPECT_EQ(got.out, title + asksource + sizeline(1536) + askstart + askcount + asktarget +
                           sizeline(600) + asktargetstart +
                           "1 blocks copied from block 0 to block 0\n");
    // Only block 0 of the 600-byte target is replaced; bytes 512 to 599 keep their old contents.
    EXPECT_EQ(readfile(dir.file("t")), source.substr(0, 512) + target.substr(512));
    // 4294967295 is read as a number, so the run gets past the reader's status 3 and ends at the
    // range check with status 2.
    got = runprogram(prog, {}, dir.path(), "s 4294967295 1\n");
    EXPECT_EQ(got.status, 2);
}
