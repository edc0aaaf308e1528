// The failures no real device provokes, run as a user runs the programs: the
// test build's platform layer takes a plan of faults from SUITE_FAULTS and
// fails the Nth system call of a kind with an errno, or makes it do less than
// asked (see port/posix/syscalls.h). One table per program: which calls fail
// and how -> the lines, the status and the files' bytes afterwards.
//
// Calls are counted from the start of the program (SUITE_FAULTS=trace lists
// them). Each CreateFileA makes one open and one fstat; GetFileSize and
// SetFilePointer from the end make one fstat each, SetFilePointer one lseek.
// A regular file's ReadFile reads until it has the count asked or a read
// gives 0. The first key read opens the terminal (/dev/tty), which the tests
// have none of.
#include "common/texts.h"
#include "port/posix/handle.h"
#include "tests/support/dialogue.h"
#include "tests/support/filetests.h"
#include "tests/support/httppeer.h"
#include "tests/support/run.h"
#include "tests/support/samefilesupport.h"
#include "tests/support/tempdir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <vector>

namespace {

using files = std::map<std::string, std::string>;

// The seed gives each file its own bytes, so files made with different seeds differ. Examples are
// src and tgt in the bytecopy test, where a byte taken from the wrong place shows. With seed 0,
// byte 1 is 2654435761 >> 11 = 1296111, stored as its low byte, 239.
std::string pattern(size_t size, unsigned seed) {
    std::string data(size, 0);
    for (size_t i = 0; i < size; i++)
        data[i] = (char)((i * 2654435761u + seed) >> 11);
    return data;
}

// The Win32 number a program shows for an errno, and its text.
std::string codeof(int err) {
    // The figure after "rc = " or "Error " in a row comes from win32error applied to the row's
    // errno, not from a literal.
    return std::to_string(win32error(err));
}

std::string textof(int err) {
    char text[70];
    errtext(win32error(err), text, sizeof text);
    // The text that errtext wrote into the buffer becomes the returned std::string, copied up to
    // its first zero byte.
    return text;
}

// SUITE_FAULTS for a row: which calls fail, and how.
std::string faults(const std::string &plan) {
    // A plan joins faults with commas. Each fault names the call and its count, then gives either
    // an errno name or "short" with the byte count the call handles instead.
    return "SUITE_FAULTS=" + plan;
}

// Each row in a fresh folder holding `before` and the row's own files, with
// an empty standard input unless it has one.
void runrows(const std::string &program, const files &before, std::vector<dialogue> rows) {
    // rows is taken by value so each row can be completed here before it runs.
    for (dialogue &row : rows) {
        // std::map::insert keeps a key that is already present, so a file the row names itself
        // wins over the same name in before.
        row.before.insert(before.begin(), before.end());
        if (!row.input) row.input = "";
        // SUITE_BIN_DIR and "/" join at compile time; the program name is then appended as a
        // std::string.
        runwithoutterminal(SUITE_BIN_DIR "/" + program, row);
    }
}

} // namespace

// t starts with five bytes, and those five give the sizes on screen: 5 + 3 = 8 after a, and 5 +
// 60000 = 60005 after b.
TEST(Faults, Tailcat) {
    const files before = {{"t", "12345"}, {"a", "abc"}, {"b", pattern(60000, 1)}};
    const std::string opened = "Appending to (writing to end of) target file t\n"
                               "Original size of target file: 5 bytes\n";
    // This line ends the rows that fail before any byte is appended; those rows give no after
    // entry for t.
    const std::string unchanged = "   Program terminated. Target file not changed.\n";
    const std::string appended = opened + "Copied 3 bytes from file a\n";
    const std::string done = appended + "New size of target file: 8 bytes\n";
    // Every row that copies all of b shows these lines, however the copy was split between the
    // kernel and the loop.
    const std::string copiedb = opened + "Copied 60000 bytes from file b\n"
                                         "New size of target file: 60005 bytes\n"
                                         "Append was successful\n";
    // The status names the step that failed: 4 the target's size, 5 its end, 7 a source read, 8 a
    // target write, 9 the target's close. A failed read of the new size is only reported, and t
    // still grows to 12345abc. In the two part-way rows the kernel has copied 1000 bytes before
    // the loop's first read or write fails. So t keeps 12345 and those 1000 bytes and nothing
    // after them.
    runrows(
        "tailcat", before,
        {
            // fstat: the source's open, the target's open, its size.
            {.name = "the target's size cannot be read",
             .env = {faults("fstat 3 EIO")},
             .args = {"t", "a"},
             .screen = "** Error getting size of target file\n" + unchanged,
             .status = 4},
            {.name = "the target cannot be positioned at its end",
             .env = {faults("lseek 1 EINVAL")},
             .args = {"t", "a"},
             .screen = "** Error positioning to end of target file\n" + unchanged,
             .status = 5},
            // ... then the end for the position, the source's open, the new size.
            {.name = "the new size cannot be read: reported, and the append stands",
             .env = {faults("fstat 6 EIO")},
             .args = {"t", "a"},
             .screen = appended + "** Error getting new size of target file\n"
                                  "Append was successful\n",
             .after = {{"t", "12345abc"}}},
            // close: the source in the check, the source after its copy, the target.
            {.name = "the target cannot be closed",
             .env = {faults("close 3 EIO")},
             .args = {"t", "a"},
             .screen = done + "** Error closing the target file\n   Error: " + textof(EIO) +
                       "\n   Program terminated abnormally.\n",
             .status = 9,
             .after = {{"t", "12345abc"}}},
            // The kernel's copy goes first; the buffer loop goes on from
            // where it stopped, or copies all where the kernel cannot.
            {.name = "the kernel's copy stops part-way: the loop copies the rest",
             .env = {faults("copy_file_range 1 short 1000, copy_file_range 2 EIO")},
             .args = {"t", "b"},
             .screen = copiedb,
             .after = {{"t", "12345" + pattern(60000, 1)}}},
            {.name = "the kernel copies nothing before the end: the loop copies it all",
             .env = {faults("copy_file_range 1 short 0")},
             .args = {"t", "b"},
             .screen = copiedb,
             .after = {{"t", "12345" + pattern(60000, 1)}}},
            {.name = "a read error part-way through the kernel's copy",
             .env = {faults("copy_file_range 1 short 1000, copy_file_range 2 EIO, read 1 EIO")},
             .args = {"t", "b"},
             .screen = opened + "** Error reading source file b\n   Error: " + textof(EIO) +
                       "\n   Program terminated abnormally.\n",
             .status = 7,
             .after = {{"t", "12345" + pattern(60000, 1).substr(0, 1000)}}},
            {.name = "a write error part-way through the kernel's copy",
             .env = {faults(
                 "copy_file_range 1 short 1000, copy_file_range 2 ENOSPC, write 1 ENOSPC")},
             .args = {"t", "b"},
             .screen = opened + "** Error writing to target file\n   Error: " + textof(ENOSPC) +
                       "\n   Program terminated abnormally.\n",
             .status = 8,
             .after = {{"t", "12345" + pattern(60000, 1).substr(0, 1000)}}},
            {.name = "two file systems: the loop's short and interrupted writes are completed",
             .env = {faults("copy_file_range 1 EXDEV, write 1 short 1, write 2 EINTR, "
                            "write 3 short 7")},
             .args = {"t", "b"},
             .screen = copiedb,
             .after = {{"t", "12345" + pattern(60000, 1)}}},
            {.name = "interrupted calls are made again",
             .env = {faults("open 1 EINTR, open 2 EINTR, copy_file_range 1 EINTR, read 1 EINTR, "
                            "close 1 EINTR")},
             .args = {"t", "a"},
             .screen = done + "Append was successful\n",
             .after = {{"t", "12345abc"}}},
        });
}

// The input is five 10-byte lines, RECORD 1 to RECORD 5, each ended by CR LF, and args asks for
// records of length 8.
TEST(Faults, Recmend) {
    std::string in;
    for (char r = '1'; r <= '5'; r++)
        in += std::string("RECORD ") + r + "\r\n";
    std::string host; // what the five records become
    // Stepping by 10 and taking 8 bytes leaves out each line's CR LF. at = 0 gives "RECORD 1", at
    // = 10 gives "RECORD 2", and so on up to at = 40. host holds the five records, each passed
    // through filetests::toebcdic.
    for (size_t at = 0; at < in.size(); at += 10)
        host += filetests::toebcdic(in.substr(at, 8));
    // out already exists with other bytes, so a row whose writes stop early shows whether any of
    // the old text survived next to what was written.
    const files before = {{"in", in}, {"out", "an older output, longer than the new one"}};
    const std::string head = "Using fixed logical record length 8\nOutput file name is out\n";
    // Builds the closing line from the lines before it and the count of records done, for example
    // "after 3 records done".
    auto failed = [](const std::string &lines, int count) {
        return lines + "*** Conversion terminated with an error, after " + std::to_string(count) +
               " records done\n";
    };
    // The input file in, record length 8 and output file out; every row uses the same three
    // arguments.
    const std::vector<std::string> args = {"in", "8", "out"};
    // read 1 short 30 hands over three lines, 3 × 10 bytes, before read 2 fails. So out keeps 3 ×
    // 8 = 24 bytes. When write 1 fails outright, no record counts as done and out is left empty,
    // the older text gone all the same. A close failure after it still ends with the write error's
    // status, 8, not the close error's 5.
    runrows("recmend", before,
            {
                // Three records come in before the read fails: they are written.
                {.name = "a read error after three records",
                 .env = {faults("read 1 short 30, read 2 EIO")},
                 .args = args,
                 .screen = head + failed("** Error reading input file: in\n", 3),
                 .status = 4,
                 .after = {{"out", host.substr(0, 24)}}},
                // fstat: the input's open, the output's, then the input's
                // identity: an output that cannot be told apart from the input
                // is left whole.
                {.name = "the input's identity cannot be read",
                 .env = {faults("fstat 3 EIO")},
                 .args = args,
                 .screen = "** Error: unable to create output file: out\n"
                           "   Note: Output file name must not be the same as input\n",
                 .status = 3},
                {.name = "the output cannot be closed",
                 .env = {faults("close 1 EIO")},
                 .args = args,
                 .screen = head + failed("** Error closing output file: out\n", 5),
                 .status = 5,
                 .after = {{"out", host}}},
                {.name = "a close error after a write error keeps the write error's status",
                 .env = {faults("write 1 ENOSPC, close 1 EIO")},
                 .args = args,
                 .screen = head + failed("** Error writing output file: out\n"
                                         "** Error closing output file: out\n",
                                         0),
                 .status = 8,
                 .after = {{"out", ""}}},
                // Twenty bytes go out, then the disk is full: two whole records
                // and half of the third stay.
                {.name = "a write that fails part-way",
                 .env = {faults("write 1 short 20, write 2 ENOSPC")},
                 .args = args,
                 .screen = head + failed("** Error writing output file: out\n", 2),
                 .status = 8,
                 .after = {{"out", host.substr(0, 20)}}},
                {.name = "short reads and writes are completed",
                 .env = {faults("read 1 short 7, write 1 short 3")},
                 .args = args,
                 .screen = head + "Conversion ok, 5 records done\n",
                 .after = {{"out", host}}},
                {.name = "interrupted calls are made again",
                 .env = {faults("open 1 EINTR, open 3 EINTR, ftruncate 1 EINTR, read 1 EINTR, "
                                "write 1 EINTR, close 1 EINTR")},
                 .args = args,
                 .screen = head + "Conversion ok, 5 records done\n",
                 .after = {{"out", host}}},
            });
}

// Both digest programs read the same 40000-byte f. Each row either ends in the close error or must
// match a run with no faults.
TEST(Faults, Digest) {
    const files before = {{"f", pattern(40000, 2)}};
    for (const char *program : {"digest160", "digest128"}) {
        SCOPED_TRACE(program);
        // What the program shows for the file, as no fault changes it.
        tempdir dir;
        writefile(dir.file("f"), before.at("f"));
        // The run has no SUITE_FAULTS and uses its own folder. Rows whose faults are all overcome
        // must show exactly these lines, digest included, so a lost or repeated byte would change
        // the digest line.
        const std::string clean =
            runprogram(SUITE_BIN_DIR "/" + std::string(program), {"f"}, dir.path()).out;
        // Checks that the clean run read the whole file: 40000 / 1048576 = 0.038 MB, printed as
        // 0.04, with the full byte count.
        ASSERT_NE(clean.find("File size in bytes:  0.04 MB = 40000 bytes \n"), std::string::npos)
            << clean;
        // A close failure after a complete read still ends in status 2, with the rc and the
        // error's text in place of the digest.
        runrows(
            program, before,
            {
                {.name = "the file cannot be closed after a complete read",
                 .env = {faults("close 1 EIO")},
                 .args = {"f"},
                 .screen = "Filespec: f\nrc = " + codeof(EIO) + "\nERROR: " + textof(EIO) + "\n",
                 .status = 2},
                {.name = "short reads are completed",
                 .env = {faults("read 1 short 100, read 3 short 1")},
                 .args = {"f"},
                 .screen = clean},
                {.name = "interrupted calls are made again",
                 .env = {faults("open 1 EINTR, read 1 EINTR, read 3 EINTR, close 1 EINTR")},
                 .args = {"f"},
                 .screen = clean},
            });
    }
}

// Four equal 40000-byte files: one and two side by side, and one more in each of the folders d and
// e. So each folder given as a pattern finds a file named one.
TEST(Faults, Samefile) {
    const std::string data = pattern(40000, 3);
    const files before = {{"one", data}, {"two", data}, {"d/one", data}, {"e/one", data}};
    const std::string comparing = "\nComparing files one and two\n";
    const std::string equal = comparing + "Files compare equal\n";
    // The line a failed read ends with, numbered and worded from EIO as the program shows it.
    const std::string ioerror = "Error " + codeof(EIO) + " - " + textof(EIO) + "\n";
    // A failed read is reported with the file's ordinal, 1st or 2nd, and status 1. Rows with
    // recovered faults must still find the files equal.
    runrows("samefile", before,
            {
                // The first pattern names a folder: its search finds it all the same.
                {.name = "an interrupted search",
                 .env = {faults("open 1 EINTR")},
                 .args = {"d", "e", "-nob"},
                 .screen = "\nComparing files d/one and e/one\nFiles compare equal\n" +
                           foundline(1)},
                // open: each pattern's search, then the two files. read: the first
                // file's chunk, the second's, the first's next ...
                {.name = "the first file fails on its second chunk",
                 .env = {faults("read 3 EIO")},
                 .args = {"one", "two", "-nob"},
                 .screen = comparing + "** Error reading 1st file: " + ioerror,
                 .status = 1},
                {.name = "the second file fails on its second chunk",
                 .env = {faults("read 4 EIO")},
                 .args = {"one", "two", "-nob"},
                 .screen = comparing + "** Error reading 2nd file: " + ioerror,
                 .status = 1},
                {.name = "short reads are completed",
                 .env = {faults("read 1 short 5, read 2 short 16383")},
                 .args = {"one", "two", "-nob"},
                 .screen = equal},
                {.name = "interrupted calls are made again",
                 .env = {faults(
                     "open 3 EINTR, open 4 EINTR, read 1 EINTR, read 2 EINTR, close 1 EINTR")},
                 .args = {"one", "two", "-nob"},
                 .screen = equal},
            });
}

// The 100-byte file f is zeroed from displacement 2 for 3 bytes, the answers being 2, 3 and y on
// standard input.
TEST(Faults, Blankout) {
    const std::string before = pattern(100, 4);
    std::string zeroed = before;
    // replace(2, 3, 3, '\0') turns bytes 2, 3 and 4 into zeros, the area that the answers 2 and 3
    // name.
    zeroed.replace(2, 3, 3, '\0');
    const std::string opening = "Will write zeros to file f\n"
                                "Original file size:  0.00 MB = 100 bytes \n";
    const std::string displ = "Enter byte displacement for zeroing (max 2**32-1),\n"
                              "or 0 (start of file), or e (end of file): 2\n";
    // Every question with its answer, up to the point where the zeros are written.
    const std::string asked = opening + displ +
                              "Using displacement:  0.00 MB = 2 bytes \n"
                              "Enter number of zero bytes to be written: 3\nUsing length 3\n"
                              "Enter y to start zeroing: y\n";
    const std::string answers = "2\n3\ny\n";
    // Status by failing step: 2 creating the file, 5 its size, 8 the pointer, 4 the close. The
    // close fails after the zeros are written, so f is zeroed in that row too. Rows that fail
    // earlier give no after entry.
    runrows("blankout", {{"f", before}},
            {
                // The open finds no file; the answer's key read looks for the
                // terminal (open 2); the creation is refused.
                {.name = "the file cannot be created",
                 .env = {faults("open 3 EACCES")},
                 .args = {"g"},
                 .input = "y\n",
                 .screen = "Will write zeros to file g\n"
                           "** The file does not exist. Do you want to create it? y\n"
                           "*** Error 5 opening the file: Access denied\n",
                 .status = 2},
                {.name = "the size cannot be read",
                 .env = {faults("fstat 2 EIO")},
                 .args = {"f"},
                 .input = answers,
                 .screen = "Will write zeros to file f\n*** Error " + codeof(EIO) +
                           " getting file size: " + textof(EIO) + "\n",
                 .status = 5},
                {.name = "the file pointer cannot be set",
                 .env = {faults("lseek 1 EINVAL")},
                 .args = {"f"},
                 .input = answers,
                 .screen = opening + displ +
                           "*** Error 87 setting file pointer: " + textof(EINVAL) + "\n",
                 .status = 8},
                {.name = "the file cannot be closed",
                 .env = {faults("close 1 EIO")},
                 .args = {"f"},
                 .input = answers,
                 .screen = asked + "*** Error " + codeof(EIO) +
                           " closing the file: " + textof(EIO) + "\n",
                 .status = 4,
                 .after = {{"f", zeroed}}},
                {.name = "a short write is completed",
                 .env = {faults("write 1 short 1")},
                 .args = {"f"},
                 .input = answers,
                 .screen = asked + "File area zeroed\n",
                 .after = {{"f", zeroed}}},
                {.name = "interrupted calls are made again",
                 .env = {faults("open 1 EINTR, write 1 EINTR, close 1 EINTR")},
                 .args = {"f"},
                 .input = answers,
                 .screen = asked + "File area zeroed\n",
                 .after = {{"f", zeroed}}},
            });
}

// src holds 100000 bytes and tgt 3000 other bytes. All of src is copied over tgt from its start,
// so a row that completes leaves tgt equal to src, the old 3000 bytes all overwritten.
TEST(Faults, Bytecopy) {
    const std::string source = pattern(100000, 5), target = pattern(3000, 6);
    const files before = {{"src", source}, {"tgt", target}};
    // The questions and answers up to the copy. The size failure cuts this text just before its
    // "Source file size" line, and the start-position failures stop right after it.
    const std::string asked =
        "Copy bytes from one file to another\n"
        "  Byte displacements in file can be entered as n or e (end of file)\n"
        "  or * (previous ending displ in the file) or *+n or x (exit)\n"
        "Enter source file name: src\nSource file size is 100000 bytes\n"
        "Enter start byte displacement in source file: 0\n"
        "Enter end byte displacement in source file: 100000\n"
        "Source file: src\nStart displ: 0  End displ: 100000  # bytes to copy: 100000\n\n"
        "Enter target file name or 0 to exit: tgt\n"
        "Target file already exists, size 3000 bytes\n"
        "Enter start byte displacement in target file: 0\n"
        "Using start displ = 0 in target file\n";
    const std::string copying = asked + "Copy starting...\n";
    const std::string copied = copying + "100000 bytes copied\nAnother target file? (y/n) ";
    // Source src, displacements 0 to 100000, target tgt from 0, then n to the closing question.
    const std::string answers = "src\n0\n100000\ntgt\n0\nn\n";
    // The second read fails after one 40960-byte chunk is written, so tgt holds exactly that
    // chunk. When reads give 100 and then 0 bytes where more were asked, the screen reports a read
    // error. Rows that fail before writing give no after entry for tgt.
    runrows("bytecopy", before,
            {
                // fstat: the source's open, then its size.
                {.name = "the source's size cannot be read",
                 .env = {faults("fstat 2 EIO")},
                 .input = answers,
                 .screen = asked.substr(0, asked.find("Source file size")) +
                           "** Unable to open source file: " + textof(EIO) + "\n",
                 .status = 2},
                {.name = "the source's start cannot be set",
                 .env = {faults("lseek 1 EINVAL")},
                 .input = answers,
                 .screen = asked + "** Error setting start position in source file\n",
                 .status = 3},
                {.name = "the target's start cannot be set",
                 .env = {faults("lseek 2 EINVAL")},
                 .input = answers,
                 .screen = asked + "** Error setting start position in target file\n",
                 .status = 3},
                // The chunks are 40960 bytes: the first is written.
                {.name = "a read error on the second chunk",
                 .env = {faults("read 2 EIO")},
                 .input = answers,
                 .screen = copying +
                           "** Error reading source file, copy terminated\n"
                           "   Position in source file: posin = 40960\n"
                           "   Error = " +
                           textof(EIO) + "\n",
                 .status = 4,
                 .after = {{"tgt", source.substr(0, 40960)}}},
                // 100 bytes, then the end of the file: a short read without an
                // error code.
                {.name = "the source ends early",
                 .env = {faults("read 1 short 100, read 2 short 0")},
                 .input = answers,
                 .screen = copying + "** Error reading source file, copy terminated\n"
                                     "   Position in source file: posin = 0\n",
                 .status = 4},
                {.name = "the target cannot be closed",
                 .env = {faults("close 1 EIO")},
                 .input = answers,
                 .screen = copying + "** Error closing target file: " + textof(EIO) + "\n",
                 .status = 6,
                 .after = {{"tgt", source}}},
                {.name = "short reads and writes are completed",
                 .env = {faults("read 1 short 10, write 1 short 10, write 3 short 1")},
                 .input = answers,
                 .screen = copied,
                 .after = {{"tgt", source}}},
                {.name = "interrupted calls are made again",
                 .env = {faults(
                     "open 1 EINTR, open 2 EINTR, read 1 EINTR, write 1 EINTR, close 1 EINTR")},
                 .input = answers,
                 .screen = copied,
                 .after = {{"tgt", source}}},
            });
}

// src has three 512-byte blocks and tgt two. Source blocks 0 and 1 go to target blocks 1 and 2, so
// tgt grows from 1024 to 1536 bytes.
TEST(Faults, Blockcopy) {
    const std::string source = pattern(1536, 7), target = pattern(1024, 8);
    const files before = {{"src", source}, {"tgt", target}};
    // No answer appears after a prompt: all five words come on one input line, and each prompt is
    // followed directly by the next printed text.
    const std::string asked = "Copy 512-byte blocks from one file to another\n"
                              "Enter source file name: File size = 1536 bytes = 3 blocks\n"
                              "Enter start block # (0,1,..) in source file: "
                              "Enter # of blocks to copy: "
                              "Enter target file name: File size = 1024 bytes = 2 blocks\n"
                              "Enter start block # (0,1,..) in target file: ";
    const std::string ended = "   Program terminated\n";
    // What tgt holds after one block: its own block 0, then src's block 0 in place of its block 1,
    // 1024 bytes in all.
    const std::string oneblock = target.substr(0, 512) + source.substr(0, 512);
    // What tgt holds after both blocks: its own block 0, then src's blocks 0 and 1.
    const std::string copied = target.substr(0, 512) + source.substr(0, 1024);
    // Source blocks 0 and 1 to target blocks 1 and 2. lseek: two for each
    // open (its end, its start), then one before each read and each write.
    const std::string answers = "src 0 2 tgt 1\n";
    // lseek 6 comes after the two opens' four and the position set before the first read, so it is
    // the target's position before the first write, and nothing reaches tgt. Every failure here
    // ends with status 1, told apart only by its message.
    runrows("blockcopy", before,
            {
                {.name = "the target's position cannot be set",
                 .env = {faults("lseek 6 EINVAL")},
                 .input = answers,
                 .screen = asked + "** Error in filpos(): unable to set file position\n" + ended,
                 .status = 1},
                {.name = "a read error after a block",
                 .env = {faults("read 2 EIO")},
                 .input = answers,
                 .screen = asked + "** Error in filrd(): Error reading from the file\n" + ended,
                 .status = 1,
                 .after = {{"tgt", oneblock}}},
                {.name = "a write error after a block",
                 .env = {faults("write 2 ENOSPC")},
                 .input = answers,
                 .screen = asked + "** Error in filwr(): Error writing to the file\n" + ended,
                 .status = 1,
                 .after = {{"tgt", oneblock}}},
                // close: the source, then the target.
                {.name = "the target cannot be closed",
                 .env = {faults("close 2 EIO")},
                 .input = answers,
                 .screen = asked + "** Error in filclose(): unable to close the file\n" + ended,
                 .status = 1,
                 .after = {{"tgt", copied}}},
                {.name = "short reads and writes are completed",
                 .env = {faults("read 1 short 10, write 1 short 100")},
                 .input = answers,
                 .screen = asked + "2 blocks copied from block 0 to block 1\n",
                 .after = {{"tgt", copied}}},
                {.name = "interrupted calls are made again",
                 .env = {faults("open 1 EINTR, read 1 EINTR, write 1 EINTR, close 1 EINTR")},
                 .input = answers,
                 .screen = asked + "2 blocks copied from block 0 to block 1\n",
                 .after = {{"tgt", copied}}},
            });
}

namespace {

// The rate line's figures depend on the clock: its form is checked, the count kept.
std::string steadyrate(const std::string &out) {
    // static compiles the pattern once for all calls. format_first_only replaces only the first
    // rate line, and $1 keeps the byte count so it is still compared.
    static const std::regex rate(
        "\n (\\d+) file bytes sent in \\d+\\.\\d secs, \\d+\\.\\d\\d KBytes/sec\n");
    return std::regex_replace(out, rate, "\n $1 file bytes sent in T secs, R KBytes/sec\n",
                              std::regex_constants::format_first_only);
}

// Replaces every {port}, where 6 is the length of "{port}". Each pass searches from the start
// again, which ends because a port number holds no braces.
std::string withport(std::string text, int port) {
    for (size_t at; (at = text.find("{port}")) != std::string::npos;)
        text.replace(at, 6, std::to_string(port));
    return text;
}

} // namespace

// Each row runs webstow against a fresh local peer with one fault plan. It checks the status, the
// lines and what the peer received.
TEST(Faults, Webstow) {
    const std::string data = pattern(20000, 9);
    // Sends: the request line, Host, Content-Length, the empty line, then the
    // data in one bulk piece (it is less than 256 KB). Reads: the piece, the
    // bulk read that finds the end, then the read of the 8192-byte loop that
    // confirms it; or, after a bulk read failed, the loop's reads.
    const std::string head = "PUT /f HTTP/1.0\r\nHost: 127.0.0.1:{port}\r\n"
                             "Content-Length: 20000\r\n\r\n";
    // The first line of every row that gets past the file's size.
    const std::string connecting = "Connecting to server 127.0.0.1 (127.0.0.1), port {port} ...\n";
    const std::string sending = connecting +
                                "Connected. Sending request records to server...\n"
                                "PUT /f HTTP/1.0\nHost: 127.0.0.1:{port}\nContent-Length: 20000\n"
                                "Sending file data to server...\n";
    // The rate line is written as steadyrate leaves it, so only the byte count is compared.
    const std::string reading = sending + " 20000 file bytes sent in T secs, R KBytes/sec\n"
                                          "Reading response from server...\n";
    // The peer's answer line, then the count of records received, as every completed upload shows.
    const std::string uploaded = reading + "HTTP/1.0 201 Created \n 1 response records received\n";
    struct row {
        const char *name;
        const char *faults;
        int status;
        std::string out;                      // "{port}" stands for the peer's port
        std::optional<std::string> sent = {}; // what the peer received; none: no connection
    };
    // Sends 1 to 4 carry the head's four lines and send 5 the data. So "send 5 short 1000, send 6
    // ECONNRESET" leaves the peer with head plus 1000 bytes, and a failing send 5 leaves it only
    // head. For reads of f, read 2 is the failed bulk read and read 3 the loop's first. Failing
    // read 3 too ends in status 12; otherwise the upload goes on to 201.
    const row rows[] = {
        // fstat: the open, then the size.
        {.name = "the size cannot be read",
         .faults = "fstat 2 EIO",
         .status = 10,
         .out = "** Error: unable to get size of local file\n"},
        {.name = "no socket",
         .faults = "socket 1 EMFILE",
         .status = 5,
         .out = connecting + "** Error: unable to get a socket\n"},
        // No extra line for a failed connect but a refused one.
        {.name = "the connection times out",
         .faults = "connect 1 ETIMEDOUT",
         .status = 6,
         .out = connecting + "** Error: unable to connect, socerrn=10060\n"},
        {.name = "the connection is aborted at the first record",
         .faults = "send 1 ECONNABORTED",
         .status = 8,
         .out = connecting + "Connected. Sending request records to server...\n"
                             "** Error writing to socket, socerrn=10053\n   Connection aborted\n",
         .sent = ""},
        {.name = "the send fails part-way through a piece",
         .faults = "send 5 short 1000, send 6 ECONNRESET",
         .status = 8,
         .out = sending + "** Error writing to socket, socerrn=10054\n"
                          "   Connection reset by server\n",
         .sent = head + data.substr(0, 1000)},
        {.name = "the send times out",
         .faults = "send 5 ETIMEDOUT",
         .status = 8,
         .out = sending + "** Error writing to socket, socerrn=10060\n   Timed out\n",
         .sent = head},
        {.name = "a read error part-way: met again by the loop",
         .faults = "read 1 short 1000, read 2 EIO, read 3 EIO",
         .status = 12,
         .out =
             sending + "** Error " + codeof(EIO) + " (" + textof(EIO) + ") reading local file f\n",
         .sent = head + data.substr(0, 1000)},
        {.name = "a read error that does not come again: the loop sends the rest",
         .faults = "read 1 short 1000, read 2 EIO",
         .status = 201,
         .out = uploaded,
         .sent = head + data},
        {.name = "the answer times out",
         .faults = "recv 1 ETIMEDOUT",
         .status = 13,
         .out = reading + "\n** Error reading from socket, socerrn=10060\n   Timed out\n",
         .sent = head + data},
        {.name = "the answer is aborted",
         .faults = "recv 1 ECONNABORTED",
         .status = 13,
         .out = reading + "\n** Error reading from socket, socerrn=10053\n   Connection aborted\n",
         .sent = head + data},
        {.name = "short sends are completed",
         .faults = "send 1 short 3, send 5 short 1, send 6 short 8191",
         .status = 201,
         .out = uploaded,
         .sent = head + data},
        {.name = "interrupted calls are made again",
         .faults = "open 1 EINTR, read 1 EINTR, send 1 EINTR, send 5 EINTR, recv 1 EINTR, "
                   "close 1 EINTR",
         .status = 201,
         .out = uploaded,
         .sent = head + data},
    };
    tempdir dir;
    // f is written once, and every row uploads the same 20000 bytes from it.
    writefile(dir.file("f"), data);
    for (const row &r : rows) {
        // The trace names the row and its plan, so a failed check shows which fault plan it came
        // from.
        SCOPED_TRACE(std::string(r.name) + " [" + r.faults + "]");
        // A new peer per row, answering with a 201 status line, so each row's request and
        // connection are seen on their own.
        httppeer peer({"HTTP/1.0 201 Created\r\n"});
        // The plan goes into the program's environment only, so the peer and the test itself run
        // without faults.
        runresult got = runprogram(SUITE_BIN_DIR "/webstow", {"f", peer.url("/f")}, dir.path(),
                                   std::nullopt, 10000, {std::string("SUITE_FAULTS=") + r.faults});
        EXPECT_EQ(got.status, r.status);
        EXPECT_EQ(steadyrate(got.out), withport(r.out, peer.port()));
        // No row writes to standard error; every failure message is expected on standard output.
        EXPECT_EQ(got.err, "");
        // A row with sent expects the peer to have received exactly those bytes. The rows without
        // it fail before connecting, and then the peer must have seen no connection at all.
        if (r.sent)
            EXPECT_TRUE(peer.request() == withport(*r.sent, peer.port()));
        else
            EXPECT_FALSE(peer.connected());
    }
}
