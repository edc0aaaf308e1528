// Self-test of tempdir and the whole-file helpers, on both platforms.
#include "tests/support/tempdir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>

namespace {

using namespace std::string_literals;

TEST(tempdir, filesRoundTripAndFolderGoes) {
    std::string path;
    {
        tempdir dir;
        path = dir.path();
        // The "s" suffix keeps the embedded NUL, so all six bytes, CR and LF included, must come
        // back unchanged.
        std::string bytes = "a\0b\r\n\xff"s;
        writefile(dir.file("f.bin"), bytes);
        EXPECT_EQ(readfile(dir.file("f.bin")), bytes);
        // A nested folder holding a file shows that the folder's removal takes whole trees.
        std::filesystem::create_directories(dir.file("sub/deeper"));
        writefile(dir.file("sub/deeper/g"), "g");
        EXPECT_THROW(readfile(dir.file("missing")), std::runtime_error);
        tempdir other;
        EXPECT_NE(other.path(), path);
    }
    // Once the tempdir object is destroyed, its folder is gone.
    EXPECT_FALSE(std::filesystem::exists(path));
}

} // namespace
