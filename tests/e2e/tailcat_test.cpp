// tailcat run as a user runs it: the target it leaves must be the target's
// old bytes followed by each source's, in order.
#include "tests/support/dialogue.h"
#include "tests/support/filetests.h"
#include "tests/support/run.h"
#include "tests/support/slowpipe.h"
#include "tests/support/tempdir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

const std::string program = SUITE_BIN_DIR "/tailcat";
const std::string unchanged = "   Program terminated. Target file not changed.\n";
const std::string abnormal = "   Program terminated abnormally.\n";

std::string pattern(size_t size, char seed) {
    std::string data(size, 0);
    for (size_t i = 0; i < size; i++)
        data[i] = (char)(seed + i * 31 % 251);
    return data;
}

std::string opened(const std::string &target, unsigned long size) {
    return "Appending to (writing to end of) target file " + target +
           "\nOriginal size of target file: " + std::to_string(size) + " bytes\n";
}

} // namespace

TEST(Tailcat, Usage) {
    const std::string usage = "Usage:  tailcat targetfile sourcefile1 [sourcefile2 ...]\n"
                              "Copies 1 or more source files to the end of the\n"
                              "target file, which must already exist.\n";
    for (const std::vector<std::string> &args :
         {std::vector<std::string>{}, std::vector<std::string>{"target"}}) {
        runresult r = runprogram(program, args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, usage);
    }
}

TEST(Tailcat, Appends) {
    const std::string one = pattern(51200, 'a'), odd = pattern(51200 * 2 + 17, 'b');
    const folderfiles files = {
        {"t", "head"}, {"empty", ""}, {"one", one}, {"odd", odd}, {"empty target", ""}};
    const dialogue rows[] = {
        {.name = "t",
         .args = {"t", "one", "empty", "odd", "one"},
         .screen = opened("t", 4) +
                   "Copied 51200 bytes from file one\nCopied 0 bytes from file empty\n"
                   "Copied 102417 bytes from file odd\nCopied 51200 bytes from file one\n"
                   "New size of target file: 204821 bytes\nAppend was successful\n",
         .before = files,
         .after = {{"t", "head" + one + odd + one}}},
        {.name = "empty target",
         .args = {"empty target", "empty"},
         .screen = opened("empty target", 0) +
                   "Copied 0 bytes from file empty\n"
                   "New size of target file: 0 bytes\nAppend was successful\n",
         .before = files},
    };
    for (const dialogue &row : rows)
        runwithoutterminal(program, row);
}

// A pipe is read to its end, whether its writer comes after the program
// opened it or was already waiting when the sources were checked: the open
// that checks a pipe is the one that reads it.
TEST(Tailcat, PipeSources) {
    tempdir dir;
    writefile(dir.file("t"), "head");
    writefile(dir.file("f"), "file");
    const std::string copied = "Copied 6 bytes from file ";
    {
        slowpipe late(dir.path(), {"abc", "def"});
        ASSERT_TRUE(late.ok());
        late.start();
        runresult got = runprogram(program, {"t", late.path(), "f"}, dir.path());
        EXPECT_TRUE(late.finish());
        EXPECT_EQ(got.status, 0);
        EXPECT_EQ(got.out, opened("t", 4) + copied + late.path() +
                               "\nCopied 4 bytes from file f\nNew size of target file: 14 "
                               "bytes\nAppend was successful\n");
        EXPECT_EQ(readfile(dir.file("t")), "headabcdeffile");
    }
#ifndef _WIN32
    // The writer waits in its open before the program starts.
    ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0600), 0);
    std::vector<std::string> args = {"-c", "printf abcdef > fifo & sleep .3; exec \"$@\" t fifo",
                                     "sh"};
    for (const std::string &word : programwords(program))
        args.push_back(word);
    runresult got = runprogram("sh", args, dir.path());
    EXPECT_EQ(got.status, 0);
    EXPECT_EQ(got.out, opened("t", 14) + copied +
                           "fifo\nNew size of target file: 20 bytes\nAppend was successful\n");
    EXPECT_EQ(readfile(dir.file("t")), "headabcdeffileabcdef");
#endif
}

TEST(Tailcat, Failures) {
#ifdef _WIN32
    // Our own memory read as a file: under Wine through drive Z:, where Wine
    // reports Linux's EIO as "device not ready". Windows itself has no such file.
    const bool readerror = underwine();
    const std::string mem = "Z:\\proc\\self\\mem", ioerror = "Device not ready";
#else
    const bool readerror = true;
    const std::string mem = "/proc/self/mem", ioerror = "Input/output error (errno 5)"; // EIO
#endif
    // Every row starts from these; the target gains what cat would append, and
    // no missing target is ever created.
    const folderfiles files = {{"t", "12345"}, {"a", "abc"}};
    const folderfiles untouched = {{"missing", std::nullopt}};
    const folderfiles appended = {{"t", "12345abc"}, {"missing", std::nullopt}};
    std::vector<dialogue> rows = {
        {.name = "missing target is not created",
         .args = {"missing", "a"},
         .screen = "** Unable to open target file missing\n   Error: File not found\n"
                   "   NOTE: The target file must already exist.\n" +
                   unchanged,
         .status = 3,
         .before = files,
         .after = untouched},
        {.name = "missing second source: target untouched",
         .args = {"t", "a", "nosuch"},
         .screen = "** Unable to open source file nosuch\n   Error: File not found\n" + unchanged,
         .status = 2,
         .before = files,
         .after = untouched},
        {.name = "a folder as source",
         .args = {"t", "."},
         .screen = "** Unable to open source file .\n   Error: Access denied\n" + unchanged,
         .status = 2,
         .before = files,
         .after = untouched},
        {.name = "target as first source: held without sharing",
         .args = {"t", "t", "a"},
         .screen = opened("t", 5) +
                   "** Unable to open source file t\n   Error: File sharing violation\n" +
                   unchanged,
         .status = 6,
         .before = files,
         .after = untouched},
        {.name = "target as a later source",
         .args = {"t", "a", "./t"},
         .screen = opened("t", 5) +
                   "Copied 3 bytes from file a\n"
                   "** Unable to open source file ./t\n   Error: File sharing violation\n" +
                   abnormal,
         .status = 6,
         .before = files,
         .after = appended},
    };
    if (readerror)
        rows.push_back({.name = "read error",
                        .args = {"t", "a", mem},
                        .screen = opened("t", 5) + "Copied 3 bytes from file a\n" +
                                  "** Error reading source file " + mem + "\n" +
                                  "   Error: " + ioerror + "\n" + abnormal,
                        .status = 7,
                        .before = files,
                        .after = appended});
    for (const dialogue &row : rows)
        runwithoutterminal(program, row);
}

// A write that fails part-way (the file size limit) keeps what was appended.
TEST(Tailcat, WriteErrorKeepsWhatWasWritten) {
#ifdef _WIN32
    // Windows has no per-process file size limit. Under Wine a full device
    // (Linux's /dev/full through drive Z:) still shows a failed write's lines.
    if (!underwine()) GTEST_SKIP() << "no per-process file size limit on Windows";
    tempdir full;
    writefile(full.file("s"), "abc");
    const std::string device = "Z:\\dev\\full";
    runresult failed = runprogram(program, {device, "s"}, full.path());
    EXPECT_EQ(failed.status, 8);
    EXPECT_EQ(failed.out, opened(device, 0) +
                              "** Error writing to target file\n   Error: Disk is full (112)\n" +
                              abnormal);
#else
    tempdir dir;
    writefile(dir.file("t"), "12345");
    writefile(dir.file("s"), pattern(200000, 's'));
    runresult got = runprogram("sh", sizelimited(100005, program, {"t", "s"}), dir.path());
    EXPECT_EQ(got.status, 8);
    EXPECT_EQ(got.out, opened("t", 5) +
                           "** Error writing to target file\n"
                           "   Error: File too large (errno 27)\n" +
                           abnormal);
    EXPECT_EQ(readfile(dir.file("t")), "12345" + pattern(200000, 's').substr(0, 100000));
#endif
}

TEST(Tailcat, TargetHeldByAnotherProgram) {
    tempdir dir;
    writefile(dir.file("t"), "12345");
    writefile(dir.file("a"), "abc");
    companion held;
    ASSERT_TRUE(held.start(SUITE_TEST_BIN_DIR "/holdopen", {dir.file("t"), "r", "rw"})) << held.error();
    ASSERT_EQ(held.readline(), "held");
    runresult got = runprogram(program, {"t", "a"}, dir.path());
    EXPECT_EQ(held.finish(), 0);
    EXPECT_EQ(got.status, 3);
    EXPECT_EQ(got.out, "** Unable to open target file t\n   Error: File sharing violation\n"
                       "   NOTE: The target file must already exist.\n" +
                           unchanged);
    EXPECT_EQ(readfile(dir.file("t")), "12345");
}

// Sizes of 4 GB and more show as size texts. The target is sparse.
TEST(Tailcat, TargetBeyond4GB) {
    tempdir dir;
    ASSERT_TRUE(filetests::bigfile(dir.file("t"), 4294967296ULL + 1));
    writefile(dir.file("a"), "abc");
    runresult got = runprogram(program, {"t", "a"}, dir.path());
    EXPECT_EQ(got.status, 0);
    EXPECT_EQ(got.out, "Appending to (writing to end of) target file t\n"
                       "Original size of target file: 4096.00 MB = 4294967297 bytes \n"
                       "Copied 3 bytes from file a\n"
                       "New size of target file: 4096.00 MB = 4294967300 bytes \n"
                       "Append was successful\n");
    EXPECT_EQ(filetests::readat(dir.file("t"), 4294967296ULL, 8), std::string("\0abc", 4));
}

// A source of 4 GB (sparse) counts past 32 bits. Its bytes go to the null
// device, which opens like a file and keeps nothing: the count is the point.
TEST(Tailcat, SourceOf4GBCountsPast32Bits) {
    tempdir dir;
    ASSERT_TRUE(filetests::bigfile(dir.file("big"), 4294967296ULL));
    const std::string null = filetests::nulldevice;
    runresult got = runprogram(program, {null, "big"}, dir.path(), std::nullopt, 110000);
    EXPECT_EQ(got.status, 0);
    EXPECT_EQ(got.out, "Appending to (writing to end of) target file " + null +
                           "\n"
                           "Original size of target file: 0 bytes\n"
                           "Copied 4096.00 MB = 4294967296 bytes from file big\n"
                           "New size of target file: 0 bytes\n"
                           "Append was successful\n");
}
