// errtext and sizetext.
#include "common/texts.h"

#include <gtest/gtest.h>

#include <cstring>

// Each row pairs a code with its exact text and the return value: 0 when the code has a text of
// its own, 1 when it falls back to "Win32 error N". Codes 39 and 112 share a meaning but keep
// their number in the text, so the two stay apart.
TEST(Errtext, TableAndFallback) {
    struct row {
        uint32_t code;
        const char *text;
        int result;
    };
    const row rows[] = {
        {2, "File not found", 0},
        {3, "Path not found", 0},
        {5, "Access denied", 0},
        {32, "File sharing violation", 0},
        {39, "Disk is full (39)", 0},
        {112, "Disk is full (112)", 0},
        {170, "Busy - resource is in use", 0},
        {183, "Object already exists", 0},
        {0, "Win32 error 0", 1},
        {6, "Win32 error 6", 1},
        {4294967295u, "Win32 error 4294967295", 1},
        {223, "File too large (4 GB or more)", 0},
#ifdef _WIN32
        // The POSIX layer's own numbers are somebody else's here.
        {536870917u, "Win32 error 536870917", 1},
#else
        // The POSIX layer's own: 0x20000000 plus an errno.
        {536870917u, "Input/output error (errno 5)", 0},
        {536870912u + 29, "Illegal seek (errno 29)", 0},
        {536870912u + 4095, "Unknown error 4095 (errno 4095)", 0},
        {536870912u, "Win32 error 536870912", 1},
        {536870912u + 4096, "Win32 error 536875008", 1},
        {536870911u, "Win32 error 536870911", 1},
#endif
    };
    for (const row &r : rows) {
        char text[70];
        EXPECT_EQ(errtext(r.code, text, sizeof text), r.result) << r.code;
        EXPECT_STREQ(text, r.text) << r.code;
    }
}

// A size of n writes at most n-1 characters and a terminator, and nothing beyond. For example,
// "File not found" with size 5 becomes "File", its zero in text[4], while text[5] keeps its 'x'.
TEST(Errtext, CutToDestinationAndSizeZeroWritesNothing) {
    char text[8];
    memset(text, 'x', sizeof text);
    EXPECT_EQ(errtext(2, text, 5), 0);
    EXPECT_STREQ(text, "File");
    EXPECT_EQ(text[5], 'x');

    memset(text, 'x', sizeof text);
    EXPECT_EQ(errtext(223, text, 5), 0);
    EXPECT_STREQ(text, "File");
    EXPECT_EQ(text[5], 'x');
#ifndef _WIN32
    memset(text, 'x', sizeof text);
    EXPECT_EQ(errtext(536870917u, text, 6), 0);
    EXPECT_STREQ(text, "Input");
    EXPECT_EQ(text[6], 'x');
#endif

    // Size zero writes not even the terminator. The return value still tells a code with its own
    // text (0) from the fallback (1).
    memset(text, 'x', sizeof text);
    EXPECT_EQ(errtext(2, text, 0), 0);
    EXPECT_EQ(errtext(99, text, 0), 1);
#ifndef _WIN32
    EXPECT_EQ(errtext(536870917u, text, 0), 0);
#endif
    for (char c : text) EXPECT_EQ(c, 'x');
}

// high and low are the upper and lower 32 bits of one byte count. For example, high 1 and low 0 is
// 2^32 = 4294967296 bytes, which is 4096.00 MB. In the 40-byte buffer, the text is cut to 39
// characters.
TEST(Sizetext, CompactForm) {
    struct row {
        uint32_t high, low;
        const char *text;
    };
    const row rows[] = {
        {0, 0, " 0.00 MB = 0 bytes "},
        {0, 1234567, " 1.18 MB = 1234567 bytes "},
        {0, 1048576, " 1.00 MB = 1048576 bytes "},
        {1, 0, " 4096.00 MB = 4294967296 bytes "},
        // 10^14 bytes: the text would be 40 characters, cut to 39.
        {23283, 276447232, " 95367431.64 MB = 100000000000000 bytes"},
        // 2^64 - 1: the longest text of all, cut likewise.
        {0xFFFFFFFFu, 0xFFFFFFFFu, " 17592186044416.00 MB = 184467440737095"},
    };
    for (const row &r : rows) {
        char text[40];
        sizetext(r.high, r.low, text, sizeof text, 1);
        EXPECT_STREQ(text, r.text);
    }
    // With 60 bytes there is room for the whole text: 51 characters, trailing blank included.
    char wide[60];
    sizetext(0xFFFFFFFFu, 0xFFFFFFFFu, wide, sizeof wide, 1);
    EXPECT_STREQ(wide, " 17592186044416.00 MB = 18446744073709551616 bytes ");
    EXPECT_EQ(strlen(wide), 51u);
}

// Size zero leaves every byte of the destination as it was.
TEST(Sizetext, SizeZeroWritesNothing) {
    char text[4] = {'x', 'x', 'x', 'x'};
    sizetext(0, 5, text, 0, 1);
    for (char c : text) EXPECT_EQ(c, 'x');
}
