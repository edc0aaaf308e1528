/*
 * Runs one table row of a dialogue against a program and checks everything the row states. Each
 * runner makes a fresh temporary folder and fills it from the row's before files. It then runs the
 * program either through pipes (runprogram) or at a pseudo-terminal (ptyprocess), and compares the
 * status, what was shown and the folder's files with the row. The two helpers at the top turn text
 * into keystrokes, one byte per key.
 */
#include "tests/support/dialogue.h"
#include "tests/support/run.h"
#include "tests/support/tempdir.h"

#include <gtest/gtest.h>

#include <filesystem>

// Each byte is a key of its own, so a UTF-8 character is split over several writes: "ab" gives
// {"a", "b"}.
keystrokes bytesof(std::string_view text) {
    keystrokes k;
    for (char c : text)
        k.each.push_back(std::string(1, c));
    return k;
}

// Each line gets a "\r" (Enter in raw mode) before it is split, so {"y", "no"} gives the five keys
// y, CR, n, o, CR.
keystrokes answers(std::initializer_list<std::string> lines) {
    keystrokes k;
    for (const std::string &line : lines)
        for (char c : line + "\r")
            k.each.push_back(std::string(1, c));
    return k;
}

namespace {

// The trace text is the name followed by each env setting in brackets, e.g. "copy [LANG=C]".
std::string tracename(const dialogue &row) {
    std::string text = row.name;
    for (const std::string &setting : row.env)
        text += " [" + setting + "]";
    return text;
}

// nullopt entries are skipped, and parent folders are made first so that a name like "a/b.txt" can
// be written.
void makefiles(const tempdir &dir, const folderfiles &files) {
    for (const auto &[name, bytes] : files) {
        if (!bytes) continue;
        std::filesystem::create_directories(std::filesystem::path(dir.file(name)).parent_path());
        writefile(dir.file(name), *bytes);
    }
}

// An after entry replaces a before entry of the same name, so a file named only in before must
// still hold its old bytes; names in neither map are not checked.
void checkfiles(const tempdir &dir, const dialogue &row) {
    folderfiles expected = row.before;
    for (const auto &[name, bytes] : row.after)
        expected[name] = bytes;
    for (const auto &[name, bytes] : expected) {
        std::string path = dir.file(name);
        if (bytes) {
            ASSERT_TRUE(std::filesystem::is_regular_file(path)) << name << " is missing";
            std::string now = readfile(path);
            // Short contents go through EXPECT_EQ so that gtest prints both; past 400 bytes
            // together, only the two sizes are reported.
            if (now.size() + bytes->size() <= 400)
                EXPECT_EQ(now, *bytes) << name;
            else // too long to show
                EXPECT_TRUE(now == *bytes) << name << ": " << now.size() << " bytes, not the "
                                           << bytes->size() << " expected";
        } else {
            // Uses exists and not is_regular_file, so a leftover folder or link of that name also
            // fails.
            EXPECT_FALSE(std::filesystem::exists(path)) << name << " should not be there";
        }
    }
}

} // namespace

// EXPECT and not ASSERT, so every mismatch of one row is reported. The 10000 ms limit makes
// runprogram kill a hung program, which then reports status -1.
void runwithoutterminal(const std::string &program, const dialogue &row) {
    SCOPED_TRACE(tracename(row));
    tempdir dir;
    makefiles(dir, row.before);
    runresult got = runprogram(program, row.args, dir.path(), row.input, 10000, row.env);
    EXPECT_EQ(got.status, row.status);
    EXPECT_EQ(got.out, row.screen);
    EXPECT_EQ(got.err, row.errors);
    checkfiles(dir, row);
}

#ifndef _WIN32
// prepare runs before makefiles so that its links or sparse files are in place first. Row settings
// are appended after the options' settings, and later changes win in makeenvironment.
void runatterminal(const std::string &program, const dialogue &row, ptyoptions options,
                   const std::function<void(const tempdir &)> &prepare) {
    SCOPED_TRACE(tracename(row));
    tempdir dir;
    if (prepare) prepare(dir);
    makefiles(dir, row.before);
    options.cwd = dir.path();
    options.env.insert(options.env.end(), row.env.begin(), row.env.end());
    ptyprocess p;
    // Typing into a program that did not start would be meaningless, so the row stops here.
    ASSERT_TRUE(p.start(program, row.args, options)) << p.error();
    for (const std::string &key : row.keys.each)
        ASSERT_TRUE(p.type(key)) << "key " << key;
    // wait() runs before screen() is read, so the last of the output has arrived by the time it is
    // compared.
    EXPECT_EQ(p.wait(), row.status);
    EXPECT_EQ(p.screen(), row.screen);
    checkfiles(dir, row);
}
#endif
