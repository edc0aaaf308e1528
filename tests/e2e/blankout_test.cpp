// blankout at a terminal: each dialogue, its exit status and the file it
// leaves, which must be what dd conv=notrunc makes from the same file.
#include "tests/support/dialogue.h"
#include "tests/support/pty.h"
#include "tests/support/run.h"
#include "tests/support/tempdir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const std::string program = SUITE_BIN_DIR "/blankout";

// Builds the line the program prints for a size: megabytes of 1048576 bytes to two decimals, then
// the exact count. For 10 bytes it gives "label  0.00 MB = 10 bytes \n"; for 4294967295 the
// quotient 4095.999999... rounds up to "4096.00".
std::string sizeline(const char *label, unsigned long long bytes) {
    char text[80];
    snprintf(text, sizeof text, "%s  %.2f MB = %llu bytes \n", label, bytes / 1048576.0, bytes);
    return text;
}

// The first two lines for a file that exists; a missing file puts the create question between
// them, as the rows for missing files spell out.
std::string opening(const std::string &name, unsigned long long size) {
    return "Will write zeros to file " + name + "\n" + sizeline("Original file size:", size);
}

const std::string displprompt = "Enter byte displacement for zeroing (max 2**32-1),\n"
                                "or 0 (start of file), or e (end of file): ";
const std::string lengthprompt = "Enter number of zero bytes to be written: ";
const std::string startprompt = "Enter y to start zeroing: ";
const std::string invalid = "*** Invalid value. Max is 2**32-1 = 4294967295\n";

// The displacement, length and confirmation questions, answered.
std::string asked(const std::string &displ, unsigned long long usedispl, const std::string &length,
                  const std::string &confirm) {
    // Each typed answer appears after its prompt, ended by a newline. The displacement line shows
    // the value used, not the text typed, so "e" on a 10-byte file shows 10. The length line
    // repeats the typed text as it stands.
    return displprompt + displ + "\n" + sizeline("Using displacement:", usedispl) + lengthprompt +
           length + "\nUsing length " + length + "\n" + startprompt + confirm + "\n";
}

// Repeats a to z, so no data byte is zero and any zeroed byte stands out. Size 10 gives
// "abcdefghij".
std::string pattern(size_t size) {
    std::string data(size, 0);
    for (size_t i = 0; i < size; i++)
        data[i] = (char)('a' + i % 26);
    return data;
}

// What dd makes of `before` with `length` zeros at `displ`, without truncating.
std::string ddzeros(const std::string &before, unsigned long long displ, unsigned long length) {
    // The reference copy is made in a folder of its own, so it never touches the file the program
    // works on.
    tempdir dir;
    std::string path = dir.file("dd");
    writefile(path, before);
    // seek_bytes and count_bytes make seek and count byte counts rather than blocks, so bs only
    // sets the read size. conv=notrunc keeps the bytes after the zeroed area, and a seek past the
    // end extends the file. The path is in single quotes for the shell.
    std::string cmd =
        "dd if=/dev/zero of='" + path +
        "' conv=notrunc oflag=seek_bytes iflag=count_bytes bs=65536 status=none seek=" +
        std::to_string(displ) + " count=" + std::to_string(length);
    // A failed dd returns a text in place of the file's bytes, so the failure shows in the
    // mismatch message of the row that used it.
    if (system(cmd.c_str()) != 0) return "dd failed";
    return readfile(path);
}

} // namespace

// No arguments at all: only the usage text, and status 1.
TEST(Blankout, Usage) {
    runresult r = runprogram(program, {});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "BLANKOUT writes a specified # of zero bytes to a file, at a\n"
                     "specified byte displacement.  The original file size may be increased.\n"
                     "Usage:  blankout filename\n");
}

TEST(Blankout, Dialogues) {
    const std::string ten = pattern(10);
    const std::string f10 = opening("f", 10);
    const std::string big = pattern(200000);
    // The rows bracket the limits. 4294967295 is taken and 4294967296 is refused with status 7.
    // Only an exact "e" means the end, since "e " and "ee" are refused. Lengths 32767, 32768 and
    // 32769 lie around a piece of 32768 bytes, and 131073 at 333 spans several pieces. A bad
    // length gives 9, a refused start 10 (an empty answer too), and a refused create 3.
    const dialogue rows[] = {
        {.name = "inside the file",
         .args = {"f"},
         .keys = answers({"2", "3", "y"}),
         .screen = f10 + asked("2", 2, "3", "y") + "File area zeroed\n",
         .before = {{"f", ten}},
         .after = {{"f", ddzeros(ten, 2, 3)}}},
        {.name = "e extends the file",
         .args = {"f"},
         .keys = answers({"e", "5", "Y"}),
         .screen = f10 + asked("e", 10, "5", "Y") + "File area zeroed\n",
         .before = {{"f", ten}},
         .after = {{"f", ddzeros(ten, 10, 5)}}},
        {.name = "past the end: the gap is the system's",
         .args = {"f"},
         .keys = answers({"100", "7", "yellow"}),
         .screen = f10 + asked("100", 100, "7", "yellow") + "File area zeroed\n",
         .before = {{"f", ten}},
         .after = {{"f", ddzeros(ten, 100, 7)}}},
        {.name = "length 0 past the end keeps the size",
         .args = {"f"},
         .keys = answers({"100", "0", "y"}),
         .screen = f10 + asked("100", 100, "0", "y") + "File area zeroed\n",
         .before = {{"f", ten}},
         .after = {{"f", ddzeros(ten, 100, 0)}}},
        {.name = "4294967295 is a displacement",
         .args = {"f"},
         .keys = answers({"4294967295", "0", "y"}),
         .screen = f10 + displprompt + "4294967295\n" +
                   "Using displacement:  4096.00 MB = 4294967295 bytes \n" + lengthprompt +
                   "0\nUsing length 0\n" + startprompt + "y\nFile area zeroed\n",
         .before = {{"f", ten}}},
        {.name = "4294967296 is not",
         .args = {"f"},
         .keys = answers({"4294967296"}),
         .screen = f10 + displprompt + "4294967296\n" + invalid,
         .status = 7,
         .before = {{"f", ten}}},
        {.name = "e with a blank is a number, and no number",
         .args = {"f"},
         .keys = answers({"e "}),
         .screen = f10 + displprompt + "e \n" + invalid,
         .status = 7,
         .before = {{"f", ten}}},
        {.name = "ee",
         .args = {"f"},
         .keys = answers({"ee"}),
         .screen = f10 + displprompt + "ee\n" + invalid,
         .status = 7,
         .before = {{"f", ten}}},
        {.name = "invalid length",
         .args = {"f"},
         .keys = answers({"0", "-5"}),
         .screen = f10 + displprompt + "0\n" + sizeline("Using displacement:", 0) + lengthprompt +
                   "-5\n" + invalid,
         .status = 9,
         .before = {{"f", ten}}},
        {.name = "cancelled",
         .args = {"f"},
         .keys = answers({"0", "5", "no"}),
         .screen = f10 + asked("0", 0, "5", "no") + "** Cancelled\n",
         .status = 10,
         .before = {{"f", ten}}},
        {.name = "cancelled by an empty answer",
         .args = {"f"},
         .keys = answers({"0", "5", ""}),
         .screen = f10 + asked("0", 0, "5", "") + "** Cancelled\n",
         .status = 10,
         .before = {{"f", ten}}},
        {.name = "one piece short of 32768",
         .args = {"f"},
         .keys = answers({"1", "32767", "y"}),
         .screen = f10 + asked("1", 1, "32767", "y") + "File area zeroed\n",
         .before = {{"f", ten}},
         .after = {{"f", ddzeros(ten, 1, 32767)}}},
        {.name = "exactly one piece",
         .args = {"f"},
         .keys = answers({"1", "32768", "y"}),
         .screen = f10 + asked("1", 1, "32768", "y") + "File area zeroed\n",
         .before = {{"f", ten}},
         .after = {{"f", ddzeros(ten, 1, 32768)}}},
        {.name = "one piece and one byte",
         .args = {"f"},
         .keys = answers({"1", "32769", "y"}),
         .screen = f10 + asked("1", 1, "32769", "y") + "File area zeroed\n",
         .before = {{"f", ten}},
         .after = {{"f", ddzeros(ten, 1, 32769)}}},
        {.name = "several pieces over data",
         .args = {"f"},
         .keys = answers({"333", "131073", "y"}),
         .screen = opening("f", 200000) + asked("333", 333, "131073", "y") + "File area zeroed\n",
         .before = {{"f", big}},
         .after = {{"f", ddzeros(big, 333, 131073)}}},
        {.name = "missing file created",
         .args = {"f"},
         .keys = answers({"Yes", "e", "4", "y"}),
         .screen = "Will write zeros to file f\n** The file does not exist. Do you want to create "
                   "it? Yes\n" +
                   sizeline("Original file size:", 0) + asked("e", 0, "4", "y") +
                   "File area zeroed\n",
         .before = {{"f", std::nullopt}},
         .after = {{"f", ddzeros("", 0, 4)}}},
        {.name = "created and left empty by a rejected answer",
         .args = {"f"},
         .keys = answers({"y", "x"}),
         .screen = "Will write zeros to file f\n** The file does not exist. Do you want to create "
                   "it? y\n" +
                   sizeline("Original file size:", 0) + displprompt + "x\n" + invalid,
         .status = 7,
         .before = {{"f", std::nullopt}},
         .after = {{"f", ddzeros("", 0, 0)}}},
        {.name = "missing file not wanted",
         .args = {"f"},
         .keys = answers({""}),
         .screen =
             "Will write zeros to file f\n** The file does not exist. Do you want to create it? \n",
         .status = 3,
         .before = {{"f", std::nullopt}}},
        {.name = "missing folder: no question",
         .args = {"nofolder/f"},
         .screen =
             "Will write zeros to file nofolder/f\n*** Error 3 opening the file: Path not found\n",
         .status = 2,
         .before = {{"nofolder/f", std::nullopt}}},
    };
    // The rows run one after another, each as its own dialogue at a terminal.
    for (const dialogue &row : rows)
        runatterminal(program, row);
}

// "." names the working folder itself, so opening it fails with status 2 and the message shown.
TEST(Blankout, FolderIsNotAFile) {
    tempdir dir;
    ptyoptions options;
    options.cwd = dir.path();
    ptyprocess p;
    ASSERT_TRUE(p.start(program, {"."}, options));
    EXPECT_EQ(p.wait(), 2);
    EXPECT_EQ(p.screen(),
              "Will write zeros to file .\n*** Error 5 opening the file: Access denied\n");
}

// A file beyond 4 GB (sparse): "e" takes the whole 64-bit size.
TEST(Blankout, EndOfAFileBeyond4GB) {
    // The file is made sparse: a single write of 3 bytes at offset 4294967296 gives a size of
    // 4294967299 with a hole before it. The size needs more than 32 bits without the test having
    // to write 4 GB.
    tempdir dir;
    std::string path = dir.file("big");
    const long long size = 4294967296LL + 3;
    int fd = open(path.c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(pwrite(fd, "xyz", 3, size - 3), 3);
    close(fd);

    ptyoptions options;
    options.cwd = dir.path();
    ptyprocess p;
    ASSERT_TRUE(p.start(program, {"big"}, options));
    // Each answer ends with a carriage return, which the terminal takes as Enter.
    ASSERT_TRUE(p.typetext("e\r4\ry\r"));
    EXPECT_EQ(p.wait(), 0);
    // 4294967299 / 1048576 is 4096.000003..., shown as 4096.00. The displacement shown is the full
    // 64-bit size, not the size cut to 32 bits.
    EXPECT_EQ(p.screen(),
              "Will write zeros to file big\n"
              "Original file size:  4096.00 MB = 4294967299 bytes \n" +
                  displprompt + "e\n" + "Using displacement:  4096.00 MB = 4294967299 bytes \n" +
                  lengthprompt + "4\nUsing length 4\n" + startprompt + "y\nFile area zeroed\n");
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // The 4 zeros go at the old end, so the size grows by exactly 4.
    EXPECT_EQ(st.st_size, size + 4);
    char tail[8] = {};
    fd = open(path.c_str(), O_RDONLY);
    // Seven bytes from the old last three: "xyz" and then the four written zeros.
    ASSERT_EQ(pread(fd, tail, 7, size - 3), 7);
    close(fd);
    // Both strings are built with an explicit length of 7, because the zero bytes would otherwise
    // end them early.
    EXPECT_EQ(std::string(tail, 7), std::string("xyz\0\0\0\0", 7));
}

// A write that fails part-way (the file size limit) leaves the pieces before
// it written, and the error shown.
TEST(Blankout, WriteErrorKeepsWhatWasWritten) {
    tempdir dir;
    std::string path = dir.file("f");
    const std::string before = pattern(100000);
    writefile(path, before);
    ptyoptions options;
    options.cwd = dir.path();
    ptyprocess p;
    // The program runs under sh with a file size limit of 40000 bytes; sizelimited gives sh's
    // arguments for that.
    ASSERT_TRUE(p.start("sh", sizelimited(40000, program, {"f"}), options));
    // Zeroing 5000 bytes from 39000 would reach 44000, past the limit. So only 39000 to 40000,
    // 1000 bytes, can be written, and the 100000-byte file keeps its length and its pattern after
    // 40000.
    ASSERT_TRUE(p.typetext("39000\r5000\ry\r"));
    // Status 6 is the program's exit status for a failed write.
    EXPECT_EQ(p.wait(), 6);
    EXPECT_NE(p.screen().find(
                  "y\n*** Error 536870939 writing to file: File too large (errno 27)\n"),
              std::string::npos)
        << p.screen();
    // Bytes up to the limit are zero, the rest as before.
    EXPECT_EQ(readfile(path), ddzeros(before, 39000, 1000));
}
