// Names of any script, in UTF-8, through the file programs: opened, created
// and found by wildcard, and printed as they are. On Windows the programs'
// manifest makes UTF-8 their code page; without it the A functions read such
// a name in the system's code page and cannot open it at all.
#include "tests/support/filetests.h"
#include "tests/support/run.h"
#include "tests/support/samefilesupport.h"
#include "tests/support/tempdir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

// Greek, Cyrillic and CJK.
const std::string names[] = {"Ω-report.txt", "отчёт.txt", "報告書.txt"};

std::string bin(const std::string &program) {
    return SUITE_BIN_DIR "/" + program;
}

} // namespace

TEST(Names, Digest160) {
    tempdir dir;
    for (const std::string &name : names) {
        writefile(dir.file(name), "abc");
        runresult got = runprogram(bin("digest160"), {name}, dir.path());
        EXPECT_EQ(got.status, 0) << name;
        EXPECT_EQ(got.out, "Filespec: " + name +
                               "\nrc = 0\nFile size in bytes:  0.00 MB = 3 bytes \n"
                               "SHA1 digest: A9993E36 4706816A BA3E2571 7850C26C 9CD0D89D\n")
            << name;
    }
}

// Each name found by the wildcard, its stem carried into the second filespec.
TEST(Names, SamefileWildcard) {
    for (const std::string &name : names) {
        tempdir dir;
        ASSERT_TRUE(std::filesystem::create_directory(dir.file("old")));
        writefile(dir.file(name), "same");
        writefile(dir.file("old/" + name), "same");
        runresult got =
            runprogram(bin("samefile"), {"*.txt", native("old/*.txt"), "-nob"}, dir.path());
        EXPECT_EQ(got.status, 0) << name;
        EXPECT_EQ(got.out, "\nComparing files " + name + " and " + native("old/" + name) +
                               "\nFiles compare equal\n" + foundline(1))
            << name;
    }
}

// Each name appended to the next.
TEST(Names, Tailcat) {
    tempdir dir;
    for (const std::string &name : names)
        writefile(dir.file(name), name);
    for (size_t k = 0; k < std::size(names); k++) {
        const std::string &target = names[k], &source = names[(k + 1) % std::size(names)];
        const std::string before = readfile(dir.file(target)), added = readfile(dir.file(source));
        runresult got = runprogram(bin("tailcat"), {target, source}, dir.path());
        EXPECT_EQ(got.status, 0) << target;
        EXPECT_EQ(got.out, "Appending to (writing to end of) target file " + target +
                               "\nOriginal size of target file: " + std::to_string(before.size()) +
                               " bytes\nCopied " + std::to_string(added.size()) +
                               " bytes from file " + source + "\nNew size of target file: " +
                               std::to_string(before.size() + added.size()) +
                               " bytes\nAppend was successful\n")
            << target;
        EXPECT_EQ(readfile(dir.file(target)), before + added) << target;
    }
}

// The output file's name made from the input's: its dots become '_'.
TEST(Names, Recmend) {
    tempdir dir;
    for (const std::string &name : names) {
        writefile(dir.file(name), "abc\r\n");
        std::string out = name;
        out[out.rfind('.')] = '_';
        out += ".bin";
        runresult got = runprogram(bin("recmend"), {name, "3"}, dir.path());
        EXPECT_EQ(got.status, 0) << name;
        EXPECT_EQ(got.out, "Using fixed logical record length 3\nOutput file name is " + out +
                               "\nConversion ok, 1 records done\n")
            << name;
        EXPECT_EQ(readfile(dir.file(out)), filetests::toebcdic("abc")) << name;
    }
}
