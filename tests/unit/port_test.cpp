// The Win32 file calls of the platform layer: error numbers, share modes,
// dispositions and 64-bit positions, as the programs rely on them.
#include "port/bulkcopy.h"
#include "port/win32.h"
#include "tests/support/filetests.h"
#include "tests/support/run.h"
#include "tests/support/sharerule.h"
#include "tests/support/tempdir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

HANDLE openfile(const std::string &path, DWORD access, DWORD share, DWORD disposition = OPEN_EXISTING) {
    return CreateFileA(path.c_str(), access, share, nullptr, disposition, 0, nullptr);
}

constexpr DWORD R = GENERIC_READ, W = GENERIC_WRITE, RW = GENERIC_READ | GENERIC_WRITE;
constexpr DWORD SR = FILE_SHARE_READ, SW = FILE_SHARE_WRITE, SRW = FILE_SHARE_READ | FILE_SHARE_WRITE;

} // namespace

TEST(PortFiles, OpenErrors) {
    tempdir dir;
    writefile(dir.path() + "/file", "x");
    struct row {
        std::string name;
        DWORD disposition;
        DWORD error;
    };
    const row rows[] = {
        {"/missing", OPEN_EXISTING, ERROR_FILE_NOT_FOUND},
        {"/nofolder/missing", OPEN_EXISTING, ERROR_PATH_NOT_FOUND},
        {"/nofolder/new", CREATE_NEW, ERROR_PATH_NOT_FOUND},
        {"/file/below", OPEN_EXISTING, ERROR_PATH_NOT_FOUND},
        {"", OPEN_EXISTING, ERROR_ACCESS_DENIED}, // the folder itself
        {"/file", CREATE_NEW, ERROR_FILE_EXISTS},
    };
    for (const row &r : rows) {
        SetLastError(0);
        HANDLE h = openfile(dir.path() + r.name, R, SR, r.disposition);
        EXPECT_EQ(h, INVALID_HANDLE_VALUE) << r.name;
        EXPECT_EQ(GetLastError(), r.error) << r.name;
    }
    EXPECT_EQ(openfile("", R, SR), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_PATH_NOT_FOUND);
}

TEST(PortFiles, ShareModesBetweenTwoOpens) {
    tempdir dir;
    std::string path = dir.path() + "/f";
    writefile(path, "data");
    const DWORD accesses[] = {0, R, W, RW}, shares[] = {0, SR, SW, SRW};
    for (DWORD access1 : accesses)
        for (DWORD share1 : shares)
            for (DWORD access2 : accesses)
                for (DWORD share2 : shares) {
                    HANDLE first = openfile(path, access1, share1);
                    ASSERT_NE(first, INVALID_HANDLE_VALUE);
                    HANDLE second = openfile(path, access2, share2);
                    EXPECT_EQ(second != INVALID_HANDLE_VALUE,
                              sharable(access1, share1, access2, share2))
                        << std::hex << access1 << '/' << share1 << " then " << access2 << '/'
                        << share2;
                    if (second == INVALID_HANDLE_VALUE)
                        EXPECT_EQ(GetLastError(), (DWORD)ERROR_SHARING_VIOLATION);
                    else
                        CloseHandle(second);
                    CloseHandle(first);
                }
    // Closing released the file for everybody.
    HANDLE again = openfile(path, RW, 0);
    EXPECT_NE(again, INVALID_HANDLE_VALUE);
    CloseHandle(again);
}

// Several opens that stand together, then one that each of them refuses:
// refused while any of them stands, let in once they are all closed.
TEST(PortFiles, ShareModesAmongSeveralOpens) {
    tempdir dir;
    std::string path = dir.path() + "/f";
    writefile(path, "data");
    struct mode {
        DWORD access, share;
    };
    struct row {
        std::vector<mode> standing;
        mode last;
    };
    const row rows[] = {
        {{{W, SW}, {W, SW}}, {R, SRW}},  // deniers of reading, then a reader
        {{{R, SRW}, {R, SRW}}, {W, SW}}, // readers, then a denier of reading
        {{{W, SRW}, {W, SRW}}, {R, SR}}, // writers, then a denier of writing
        {{{R, SR}, {R, SR}}, {W, SRW}},  // deniers of writing, then a writer
        {{{R, SRW}, {W, SRW}}, {RW, 0}}, // a reader and a writer, then one denying both
    };
    for (const row &r : rows) {
        std::vector<HANDLE> handles;
        for (const mode &m : r.standing) {
            handles.push_back(openfile(path, m.access, m.share));
            ASSERT_NE(handles.back(), INVALID_HANDLE_VALUE);
        }
        for (size_t i = 0; i < handles.size(); i++) {
            HANDLE refused = openfile(path, r.last.access, r.last.share);
            EXPECT_EQ(refused, INVALID_HANDLE_VALUE)
                << std::hex << r.last.access << '/' << r.last.share << " with "
                << handles.size() - i << " standing";
            CloseHandle(refused);
            CloseHandle(handles[i]);
        }
        HANDLE last = openfile(path, r.last.access, r.last.share);
        EXPECT_NE(last, INVALID_HANDLE_VALUE);
        CloseHandle(last);
    }
}

TEST(PortFiles, RefusedReplaceLeavesTheFileWhole) {
    tempdir dir;
    std::string path = dir.path() + "/f";
    writefile(path, "precious");
    HANDLE holder = openfile(path, R, SR);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    EXPECT_EQ(openfile(path, W, SR, CREATE_ALWAYS), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_SHARING_VIOLATION);
    CloseHandle(holder);
    EXPECT_EQ(readfile(path), "precious");
}

TEST(PortFiles, DispositionsReportAnExistingFile) {
    tempdir dir;
    std::string path = dir.path() + "/f";
    for (DWORD disposition : {OPEN_ALWAYS, CREATE_ALWAYS}) {
        remove(path.c_str());
        HANDLE h = openfile(path, RW, 0, disposition);
        ASSERT_NE(h, INVALID_HANDLE_VALUE);
        EXPECT_EQ(GetLastError(), (DWORD)ERROR_SUCCESS);
        DWORD n;
        ASSERT_TRUE(WriteFile(h, "abc", 3, &n, nullptr));
        CloseHandle(h);
        h = openfile(path, RW, 0, disposition);
        ASSERT_NE(h, INVALID_HANDLE_VALUE);
        EXPECT_EQ(GetLastError(), (DWORD)ERROR_ALREADY_EXISTS);
        CloseHandle(h);
        EXPECT_EQ(readfile(path), disposition == OPEN_ALWAYS ? "abc" : "");
    }
}

TEST(PortFiles, ReadWriteNeedTheirAccess) {
    tempdir dir;
    std::string path = dir.path() + "/f";
    writefile(path, "hello");
    char buffer[16];
    DWORD n = 99;
    HANDLE r = openfile(path, R, SRW);
    EXPECT_FALSE(WriteFile(r, "x", 1, &n, nullptr));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_ACCESS_DENIED);
    EXPECT_EQ(n, 0u);
    ASSERT_TRUE(ReadFile(r, buffer, sizeof buffer, &n, nullptr));
    EXPECT_EQ(std::string(buffer, n), "hello");
    ASSERT_TRUE(ReadFile(r, buffer, sizeof buffer, &n, nullptr)); // at the end: 0 bytes, success
    EXPECT_EQ(n, 0u);
    CloseHandle(r);

    HANDLE w = openfile(path, W, SRW);
    EXPECT_FALSE(ReadFile(w, buffer, sizeof buffer, &n, nullptr));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_ACCESS_DENIED);
    CloseHandle(w);

    SetLastError(0);
    EXPECT_FALSE(ReadFile(INVALID_HANDLE_VALUE, buffer, sizeof buffer, &n, nullptr));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_HANDLE);
    SetLastError(0);
    EXPECT_FALSE(CloseHandle(nullptr));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_HANDLE);
    // INVALID_HANDLE_VALUE is also the current process's own handle, which
    // Windows "closes" without effect: a program's cleanup of a failed open
    // must not report an error.
    EXPECT_TRUE(CloseHandle(INVALID_HANDLE_VALUE));
}

TEST(PortFiles, PositionsAndSizesPast4GB) {
    tempdir dir;
    std::string path = dir.path() + "/sparse";
    HANDLE h = openfile(path, RW, 0, CREATE_NEW);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    // 5 GB + 3 with the high word; a sparse file keeps this cheap. A result
    // other than 0xFFFFFFFF is success by itself: the last error stays as it was.
    LONG high = 1;
    SetLastError(77);
    EXPECT_EQ(SetFilePointer(h, 0x40000003, &high, FILE_BEGIN), 0x40000003u);
    EXPECT_EQ(GetLastError(), 77u);
    EXPECT_EQ(high, 1);
    DWORD n;
    ASSERT_TRUE(WriteFile(h, "z", 1, &n, nullptr));
    DWORD sizehigh = 0;
    EXPECT_EQ(GetFileSize(h, &sizehigh), 0x40000004u);
    EXPECT_EQ(sizehigh, 1u);
    EXPECT_EQ(GetLastError(), 77u);

    // 0xFFFFFFFF is a valid low word: success shows in GetLastError, for
    // positions and (below) for sizes.
    high = 0;
    EXPECT_EQ(SetFilePointer(h, (LONG)0xFFFFFFFF, &high, FILE_BEGIN), INVALID_SET_FILE_POINTER);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_SUCCESS);

    // Relative moves: to the end, then back before the start.
    high = 0;
    EXPECT_EQ(SetFilePointer(h, 0, &high, FILE_END), 0x40000004u);
    EXPECT_EQ(high, 1);
    EXPECT_EQ(SetFilePointer(h, -1, nullptr, FILE_BEGIN), INVALID_SET_FILE_POINTER);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_NEGATIVE_SEEK);
    // A move that fails leaves the pointer where it was.
    ASSERT_EQ(SetFilePointer(h, 7, nullptr, FILE_BEGIN), 7u);
    high = -2;
    EXPECT_EQ(SetFilePointer(h, 0, &high, FILE_END), INVALID_SET_FILE_POINTER);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_NEGATIVE_SEEK);
    high = 0;
    EXPECT_EQ(SetFilePointer(h, 0, &high, FILE_CURRENT), 7u);
    EXPECT_EQ(high, 0);

    high = 1;
    SetFilePointer(h, (LONG)0xFFFFFFFE, &high, FILE_BEGIN);
    ASSERT_TRUE(WriteFile(h, "z", 1, &n, nullptr));
    SetLastError(77);
    EXPECT_EQ(GetFileSize(h, &sizehigh), INVALID_FILE_SIZE);
    EXPECT_EQ(sizehigh, 1u);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_SUCCESS);
    CloseHandle(h);
}

// Without a high word a position past 4 GB cannot be reported: Windows fails
// the call and leaves the pointer where it was.
TEST(PortFiles, MoveWithoutHighWordPast4GBFails) {
    if (underwine()) GTEST_SKIP() << "Wine moves the pointer and returns its low word";
    tempdir dir;
    HANDLE h = openfile(dir.path() + "/sparse", RW, 0, CREATE_NEW);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    LONG high = 1;
    SetFilePointer(h, 0, &high, FILE_BEGIN);
    DWORD n;
    ASSERT_TRUE(WriteFile(h, "z", 1, &n, nullptr));
    ASSERT_EQ(SetFilePointer(h, 5, nullptr, FILE_BEGIN), 5u);
    EXPECT_EQ(SetFilePointer(h, 0, nullptr, FILE_END), INVALID_SET_FILE_POINTER);
    EXPECT_NE(GetLastError(), (DWORD)ERROR_SUCCESS);
    high = 0;
    EXPECT_EQ(SetFilePointer(h, 0, &high, FILE_CURRENT), 5u);
    EXPECT_EQ(high, 0);
    CloseHandle(h);
}

// A bulk copy goes from the source's file pointer to the target's and moves
// both, so that ReadFile and WriteFile go on exactly where it stopped. Windows
// has none: it copies nothing and moves nothing.
TEST(PortFiles, BulkCopyGoesOnFromThePointers) {
    tempdir dir;
    std::string data(300000, 0);
    for (size_t i = 0; i < data.size(); i++)
        data[i] = (char)(i * 7 % 253);
    writefile(dir.path() + "/source", data);
    writefile(dir.path() + "/target", "head");
    HANDLE source = openfile(dir.path() + "/source", R, SR);
    HANDLE target = openfile(dir.path() + "/target", W, 0);
    ASSERT_NE(source, INVALID_HANDLE_VALUE);
    ASSERT_NE(target, INVALID_HANDLE_VALUE);
    char buffer[5];
    DWORD n = 0;
    ASSERT_TRUE(ReadFile(source, buffer, 5, &n, nullptr));
    ASSERT_EQ(SetFilePointer(target, 0, nullptr, FILE_END), 4u);

    uint64_t total = 0;
    DWORD copied = 99;
    while (bulkcopy(target, source, &copied))
        total += copied;
    EXPECT_EQ(copied, 0u);
#ifdef _WIN32
    EXPECT_EQ(total, 0u);
#else
    EXPECT_EQ(total, data.size() - 5);
#endif
    // The rest, if any, through the buffer; then the end, and a tail.
    char rest[65536];
    while (ReadFile(source, rest, sizeof rest, &n, nullptr) && n > 0) {
        DWORD written = 0;
        ASSERT_TRUE(WriteFile(target, rest, n, &written, nullptr));
    }
    ASSERT_TRUE(WriteFile(target, "tail", 4, &n, nullptr));
    CloseHandle(source);
    CloseHandle(target);
    EXPECT_TRUE(readfile(dir.path() + "/target") == "head" + data.substr(5) + "tail");
}

// Where the system cannot copy, or may not, nothing is copied and nothing
// moves: the caller's own loop does it all.
TEST(PortFiles, BulkCopyNotHere) {
    tempdir dir;
    writefile(dir.path() + "/source", "abc");
    HANDLE source = openfile(dir.path() + "/source", R, SRW);
    HANDLE device = openfile(filetests::nulldevice, W, SRW);
    HANDLE readonly = openfile(dir.path() + "/source", R, SRW);
    ASSERT_NE(device, INVALID_HANDLE_VALUE);
    struct row {
        const char *name;
        HANDLE target;
    };
    const row rows[] = {{"a device as target", device},
                        {"a target without write access", readonly}};
    for (const row &r : rows) {
        DWORD copied = 99;
        EXPECT_FALSE(bulkcopy(r.target, source, &copied)) << r.name;
        EXPECT_EQ(copied, 0u) << r.name;
    }
    char buffer[8];
    DWORD n = 0;
    ASSERT_TRUE(ReadFile(source, buffer, sizeof buffer, &n, nullptr));
    EXPECT_EQ(std::string(buffer, n), "abc");
    CloseHandle(source);
    CloseHandle(device);
    CloseHandle(readonly);
}
