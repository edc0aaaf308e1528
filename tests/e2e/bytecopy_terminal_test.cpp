// bytecopy at a terminal: each dialogue, its exit status and the files it
// leaves, which must be what dd conv=notrunc makes from the same files.
#include "tests/support/dialogue.h"
#include "tests/support/pty.h"
#include "tests/support/run.h"
#include "tests/support/tempdir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>

namespace {

const std::string program = SUITE_BIN_DIR "/bytecopy";

// The first prompt is part of the banner because it follows the banner text directly.
const std::string banner = "Copy bytes from one file to another\n"
                           "  Byte displacements in file can be entered as n or e (end of file)\n"
                           "  or * (previous ending displ in the file) or *+n or x (exit)\n"
                           "Enter source file name: ";
const std::string startq = "Enter start byte displacement in source file: ";
const std::string endq = "Enter end byte displacement in source file: ";
// Each target prompt is preceded by a blank line.
const std::string targetq = "\nEnter target file name or 0 to exit: ";
const std::string targetstartq = "Enter start byte displacement in target file: ";
// Printed when the end displacement is not above the start, after which the start is asked for
// again.
const std::string nobytes = "** No bytes copied\n\n";
const std::string invalid = "** Invalid value. Re-enter it (n/e/*/*+n/x): ";
const std::string yesno = "Another target file? (y/n) ";

// At a terminal the typed name and its newline appear after the prompt, then the size line.
std::string opened(const std::string &name, unsigned long size) {
    return banner + name + "\nSource file size is " + std::to_string(size) + " bytes\n";
}
// The byte count is end minus start; the rows use it only where end is at least start.
std::string range(unsigned long start, unsigned long end) {
    return "Source file: src\nStart displ: " + std::to_string(start) +
           "  End displ: " + std::to_string(end) +
           "  # bytes to copy: " + std::to_string(end - start) + "\n";
}
std::string created(const std::string &name) {
    return "New target file created: " + name + "\nUsing start displ = 0 in new target file\n";
}
// The size line for an existing target runs straight into the target-start prompt.
std::string existing(unsigned long size) {
    return "Target file already exists, size " + std::to_string(size) + " bytes\n" + targetstartq;
}
std::string using_(unsigned long start) {
    return "Using start displ = " + std::to_string(start) + " in target file\n";
}
std::string copied(unsigned long count) {
    return "Copy starting...\n" + std::to_string(count) + " bytes copied\n" + yesno;
}

// Deterministic bytes for the source and target; the seed keeps the two files different.
std::string pattern(size_t size, unsigned seed) {
    std::string data(size, 0);
    for (size_t i = 0; i < size; i++)
        data[i] = (char)((i * 2654435761u + seed) >> 13);
    return data;
}

// The same files in each row's folder: a source of 100000 bytes, a target of
// 3000, a link to nowhere and a sparse file of 4 GB.
void setup(const tempdir &dir) {
    // Every folder, whether a row's or a dd reference folder, is built here so both start with
    // identical files.
    writefile(dir.file("src"), pattern(100000, 1));
    writefile(dir.file("tgt"), pattern(3000, 2));
    if (symlink("nowhere", dir.file("dangling").c_str()) != 0) throw std::runtime_error("symlink");
    writefile(dir.file("huge"), "");
    // Setting the length to 4294967296, which is 2^32 bytes, allocates no data; huge tests the 4
    // GB refusal.
    if (truncate(dir.file("huge").c_str(), 4294967296LL) != 0) throw std::runtime_error("truncate");
}

// All three fields are in bytes: where to start reading src, where to start writing the target,
// and how many bytes to copy.
struct ddcopy {
    std::string target;
    unsigned long skip, seek, count;
};

void dd(const tempdir &dir, const ddcopy &c) {
    // The iflag and oflag settings make skip, seek and count byte counts instead of blocks, and
    // conv=notrunc keeps target bytes past the copied range, as the program does. The target name
    // is quoted so names like " 0" survive the shell.
    std::string cmd = "cd '" + dir.path() + "' && dd if=src of='" + c.target +
                      "' conv=notrunc iflag=skip_bytes,count_bytes oflag=seek_bytes bs=40960 "
                      "status=none skip=" +
                      std::to_string(c.skip) + " seek=" + std::to_string(c.seek) +
                      " count=" + std::to_string(c.count);
    // system() returns 0 only if the shell and dd both succeed; a failing ASSERT here leaves dd,
    // not the test.
    ASSERT_EQ(system(cmd.c_str()), 0) << cmd;
}

// What dd makes of the setup's files with the copies: the files named.
folderfiles ddfiles(const std::vector<ddcopy> &copies,
                    const std::vector<std::string> &files = {"src", "tgt"}) {
    // A fresh folder given the same setup, so dd starts from the files each row starts from.
    tempdir expected;
    setup(expected);
    for (const ddcopy &c : copies)
        dd(expected, c);
    // Only the named files are compared; huge and dangling are never read back.
    folderfiles after;
    for (const std::string &f : files)
        after[f] = readfile(expected.file(f));
    return after;
}

} // namespace

TEST(Bytecopy, Dialogues) {
    const std::string src = opened("src", 100000);
    // A 402-character answer that is still taken as yes.
    const std::string longyes = "Y" + std::string(400, 'e') + "s";
    // After the refused range "e" to "5", "*" in the source is 5, so "*+10" gives 5 to 15. In a
    // target with no earlier copy "*" is 0, and "e" means its size, 500 after the first copy. In
    // the re-entry row the refused "1" to "1" leaves "*" at 1: "*+4294967295" would be 2^32 and is
    // refused, while "*+ 5" gives 6. At the target prompt only the exact answer "0" exits, and "x"
    // is a file name. At a displacement prompt "x" ends with status 1. A source or target of 2^32
    // bytes is refused.
    const dialogue rows[] = {
        {.name = "a refused range still sets the star; 0 ends",
         .keys = answers({"src", "e", "5", "*", "*+10", "0"}),
         .screen = src + startq + "e\n" + endq + "5\n" + nobytes + startq + "*\n" + endq +
                   "*+10\n" + range(5, 15) + targetq + "0\n",
         .after = ddfiles({})},
        {.name = "new target, then the next range appended at e",
         .keys = answers({"src", "0", "500", "new", "y", "*", "*+100", "new", "e", "n"}),
         .screen = src + startq + "0\n" + endq + "500\n" + range(0, 500) + targetq + "new\n" +
                   created("new") + copied(500) + "y\n\n" + startq + "*\n" + endq + "*+100\n" +
                   range(500, 600) + targetq + "new\n" + existing(500) + "e\n" + using_(500) +
                   copied(100) + "n\n",
         .after = ddfiles({{.target = "new", .skip = 0, .seek = 0, .count = 500},
                           {.target = "new", .skip = 500, .seek = 500, .count = 100}},
                          {"src", "tgt", "new"})},
        {.name = "several chunks into an existing target, past its end",
         .keys = answers({"src", "200", "90000", "tgt", "3001", "1000", "no"}),
         .screen = src + startq + "200\n" + endq + "90000\n" + range(200, 90000) + targetq +
                   "tgt\n" + existing(3000) +
                   "3001\n** Displacement exceeds size 3000 of file. Re-enter it: " + "1000\n" +
                   using_(1000) + copied(89800) + "no\n",
         .after = ddfiles({{.target = "tgt", .skip = 200, .seek = 1000, .count = 89800}})},
        {.name = "* is 0 in the target; a long yes; x ends",
         .keys = answers({"src", "10", "20", "tgt", "*", longyes, "x"}),
         .screen = src + startq + "10\n" + endq + "20\n" + range(10, 20) + targetq + "tgt\n" +
                   existing(3000) + "*\n" + using_(0) + copied(10) + longyes + "\n\n" + startq +
                   "x\nProgram terminated\n",
         .status = 1,
         .after = ddfiles({{.target = "tgt", .skip = 10, .seek = 0, .count = 10}})},
        {.name = "every re-entry message; x is a name at the target prompt",
         .keys = answers({"src", "1", "1", "100001", "*5", "* +5", "ex", "X", "E", "",
                          "*+4294967295", "*+ 5", "100000", "x", "n"}),
         .screen = src + startq + "1\n" + endq + "1\n" + nobytes + startq +
                   "100001\n** Displacement exceeds size 100000 of file. Re-enter it: *5\n" +
                   invalid + "* +5\n" + invalid + "ex\n" + invalid + "X\n" + invalid + "E\n" +
                   invalid + "\n" + invalid +
                   "*+4294967295\n** Resulting displacement exceeds 32 bits. Re-enter it: " +
                   "*+ 5\n" + endq + "100000\n" + range(6, 100000) + targetq + "x\n" +
                   created("x") + copied(99994) + "n\n",
         .after =
             ddfiles({{.target = "x", .skip = 6, .seek = 0, .count = 99994}}, {"src", "tgt", "x"})},
        {.name = "targets that cannot be; 00 and blank 0 are names",
         .keys = answers(
             {"src", "0", "10", "src", "nofolder/t", "dangling", "00", "y", "3", "5", " 0", "n"}),
         .screen = src + startq + "0\n" + endq + "10\n" + range(0, 10) + targetq +
                   "src\n** Unable to open target file: File sharing violation\n" + targetq +
                   "nofolder/t\n** Unable to open target file: Path not found\n" + targetq +
                   "dangling\n** Unable to create target file: File exists\n" + targetq + "00\n" +
                   created("00") + copied(10) + "y\n\n" + startq + "3\n" + endq + "5\n" +
                   range(3, 5) + targetq + " 0\n" + created(" 0") + copied(2) + "n\n",
         .after = ddfiles({{.target = "00", .skip = 0, .seek = 0, .count = 10},
                           {.target = " 0", .skip = 3, .seek = 0, .count = 2}},
                          {"src", "tgt", "00", " 0"})},
        {.name = "x at the target's start",
         .keys = answers({"src", "0", "10", "tgt", "x"}),
         .screen = src + startq + "0\n" + endq + "10\n" + range(0, 10) + targetq + "tgt\n" +
                   existing(3000) + "x\nProgram terminated\n",
         .status = 1,
         .after = ddfiles({})},
        {.name = "missing source",
         .keys = answers({"nosuch"}),
         .screen = banner + "nosuch\n** Unable to open source file: File not found\n",
         .status = 2,
         .after = ddfiles({})},
        {.name = "a source of 4 GB is beyond reach",
         .keys = answers({"huge"}),
         .screen = banner + "huge\n** Unable to open source file: File too large (4 GB or more)\n",
         .status = 2,
         .after = ddfiles({})},
        {.name = "so is a target of 4 GB",
         .keys = answers({"src", "0", "1", "huge", "0"}),
         .screen = src + startq + "0\n" + endq + "1\n" + range(0, 1) + targetq +
                   "huge\n** Unable to open target file: File too large (4 GB or more)\n" +
                   targetq + "0\n",
         .after = ddfiles({})},
    };
    // setup builds the files in each row's folder before the program starts under the terminal.
    for (const dialogue &row : rows)
        runatterminal(program, row, {}, setup);
}

// The file size limit (sh starts the program under it) stops the third
// chunk: the two before it stay.
TEST(Bytecopy, WriteErrorKeepsTheChunksBeforeIt) {
    const std::string src = opened("src", 100000);
    // A limit of 81920 bytes is two 40960-byte chunks: the third write fails, the program reports
    // posin 81920 and exits with status 5, and the target keeps exactly those first 81920 bytes.
    const dialogue row = {
        .name = "a write error keeps the chunks before it",
        .args = sizelimited(81920, program, {}),
        .keys = answers({"src", "0", "e", "new"}),
        .screen = src + startq + "0\n" + endq + "e\n" + range(0, 100000) + targetq + "new\n" +
                  created("new") +
                  "Copy starting...\n** Error writing target file, copy terminated\n"
                  "   Position in source file: posin = 81920\n"
                  "   Error = File too large (errno 27)\n",
        .status = 5,
        .after = ddfiles({{.target = "new", .skip = 0, .seek = 0, .count = 81920}},
                         {"src", "tgt", "new"})};
    // sh is the process started, with sizelimited supplying its arguments, so the limit holds for
    // the program it starts.
    runatterminal("sh", row, {}, setup);
}

// The echo of the typed lines belongs in standard output with the prompts;
// the word that answers the yes/no question comes from standard input, here
// the terminal, which shows it as it shows a line typed there.
TEST(Bytecopy, EchoGoesToStandardOutput) {
    tempdir dir;
    setup(dir);
    ptyoptions options;
    options.cwd = dir.path();
    // Standard output goes to out.txt in the folder while standard input stays the terminal, so
    // the screen shows only what the terminal itself echoes.
    options.stdoutfile = "out.txt";
    ptyprocess p;
    ASSERT_TRUE(p.start(program, {}, options));
    // The answers are typed with carriage returns, as at a real terminal.
    ASSERT_TRUE(p.typetext("src\r0\r7\rnew\rn\r"));
    EXPECT_EQ(p.wait(), 0);
    // Only the yes/no answer shows on the screen; every other answer appears in out.txt, written
    // by the program after its prompt.
    EXPECT_EQ(p.screen(), "n\n");
    // out.txt ends at the yes/no prompt, since the "n" typed after it appears only on the screen.
    EXPECT_EQ(readfile(dir.file("out.txt")), opened("src", 100000) + startq + "0\n" + endq + "7\n" +
                                                 range(0, 7) + targetq + "new\n" + created("new") +
                                                 copied(7));
}
