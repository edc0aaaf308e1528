// The system random generator.
#include "logonx/sysrand.h"

#include "common/byteorder.h"
#include "common/digest.h"
#include "logonx/wipe.h"
#ifndef _WIN32
#include "port/home.h"
#endif

#include <cstring>

namespace {

// The state file path is kept as two tables whose XOR is the path, so that it
// does not stand in the program as plain text. The character at `pathdigit`
// is the file's digit and is set at run time.
#ifdef _WIN32
// c:\sysrand1.rnd
constexpr int pathlength = 15;
constexpr int pathdigit = 10;
constexpr uint8_t pathkey[pathlength] = {0x78, 0xF7, 0xC8, 0x1D, 0xD8, 0xCD, 0x54, 0x1A,
                                         0xD6, 0xAE, 0x0E, 0x03, 0xA0, 0x5F, 0x55};
constexpr uint8_t pathmask[pathlength] = {0x1B, 0xCD, 0x94, 0x6E, 0xA1, 0xBE, 0x26, 0x7B,
                                          0xB8, 0xCA, 0x3F, 0x2D, 0xD2, 0x31, 0x31};
// The disk whose free space enters the record.
constexpr char diskroot[] = "c:\\";
#else
// sysrand1.rnd in the user's private state folder (port/home.h): the state
// gives away the nonces, so it is nobody else's to read or to write.
constexpr int pathlength = 12;
constexpr int pathdigit = 7;
constexpr uint8_t pathkey[pathlength] = {0x21, 0x5A, 0x28, 0x0C, 0x65, 0x1B,
                                         0x61, 0x46, 0x84, 0xA4, 0xD1, 0x31};
constexpr uint8_t pathmask[pathlength] = {0x52, 0x23, 0x5B, 0x7E, 0x04, 0x75,
                                          0x05, 0x77, 0xAA, 0xD6, 0xBF, 0x55};
constexpr char diskroot[] = "/";
#endif
// Room for the path: on POSIX the state folder's comes first.
constexpr int pathsize = 4096;

// The mutex of a state file: "MUTEX_SYSRAND_" and the file's base name, at
// most 40 characters of it, A to Z in lower case.
void mutexname(const char *path, char name[64]) {
    const char *base = path;
    for (const char *p = path; *p != 0; p++)
        if (*p == '\\' || *p == '/' || *p == ':') base = p + 1;
    static const char prefix[] = "MUTEX_SYSRAND_";
    size_t at = sizeof prefix - 1;
    memcpy(name, prefix, at);
    for (int k = 0; k < 40 && base[k] != 0; k++) {
        char c = base[k];
        name[at++] = (c >= 'A' && c <= 'Z') ? (char)(c - 'A' + 'a') : c;
    }
    name[at] = 0;
}

// Use the state file only when it is a regular file opened as itself, never
// through a link (on Windows, c:\ is where other users can create files).
bool plainfile(HANDLE file) {
    if (GetFileType(file) != FILE_TYPE_DISK) return false;
#ifdef _WIN32
    // Windows opens a link itself under FILE_FLAG_OPEN_REPARSE_POINT.
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(file, &info)) return false;
    if (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY))
        return false;
#endif
    return true;
}

// Seeds of a new state file: the MD5 digest of the local time as the
// 16-byte system-time record of little-endian words, followed by the file's
// path. The path holds the file's digit: both files are made in the same
// millisecond, and would otherwise step in lockstep with the same words.
void timeseeds(const char *path, uint8_t words[16]) {
    SYSTEMTIME now;
    GetLocalTime(&now);
    const WORD fields[8] = {now.wYear, now.wMonth,  now.wDayOfWeek, now.wDay,
                            now.wHour, now.wMinute, now.wSecond,    now.wMilliseconds};
    uint8_t record[16];
    for (int k = 0; k < 8; k++)
        store_le16(record + 2 * k, fields[k]);
    MD5_CTX context;
    MD5Init(&context);
    MD5Update(&context, record, sizeof record);
    MD5Update(&context, (const uint8_t *)path, (uint32_t)strlen(path));
    MD5Final(words, &context);
}

// The file's record read, advanced and written back; the mutex is held.
int advancefile(const char *path, DWORD *first, DWORD *second) {
    HANDLE file =
        CreateFileA(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 3;
    uint8_t record[staterecordlength];
    DWORD got = 0;
    if (!plainfile(file) || !ReadFile(file, record, sizeof record, &got, nullptr)) {
        CloseHandle(file);
        return 3;
    }
    if (got == 0) {
        memcpy(record, "RND0", 4);
        timeseeds(path, record + 4);
    } else if (got < sizeof record ||
               (memcmp(record, "RND0", 4) != 0 && memcmp(record, "RND1", 4) != 0)) {
        // Not ours: neither repaired nor overwritten.
        CloseHandle(file);
        return 3;
    }
#ifndef _WIN32
    // The user's own, and made nobody else's to read before it is used.
    if (!privatefile(file)) {
        CloseHandle(file);
        return 3;
    }
#endif
    rngpair a = {load_le32(record + 4), load_le32(record + 8)};
    rngpair b = {load_le32(record + 12), load_le32(record + 16)};
    if (record[3] == '0') {
        record[3] = '1';
        rngseed(&a);
        rngseed(&b);
    }
    *first = rngnext(&a);
    *second = rngnext(&b);
    store_le32(record + 4, a.lcg);
    store_le32(record + 8, a.shift);
    store_le32(record + 12, b.lcg);
    store_le32(record + 16, b.shift);

    DWORD written = 0;
    bool stored = SetFilePointer(file, 0, nullptr, FILE_BEGIN) == 0 &&
                  WriteFile(file, record, sizeof record, &written, nullptr) &&
                  written == sizeof record;
    if (!stored) {
        CloseHandle(file);
        return 3;
    }
    return CloseHandle(file) ? 0 : 3;
}

} // namespace

uint32_t rngnext(rngpair *pair) {
    pair->lcg *= 69069u;
    uint32_t t = pair->shift ^ (pair->shift >> 15);
    pair->shift = t ^ (t << 17);
    return (pair->shift ^ pair->lcg) >> 1;
}

void rngseed(rngpair *pair) {
    pair->lcg |= 1;
    pair->shift = (pair->shift & 0x7FE) | 1;
}

int sysrandfile(const char *path, DWORD *first, DWORD *second) {
    // Stored first, so that every failure below leaves them in place.
    *first = fallbackfirst;
    *second = fallbacksecond;

    char name[64];
    mutexname(path, name);
    HANDLE mutex = CreateMutexA(nullptr, FALSE, name);
    if (mutex == nullptr) return 2;
    // A holder that died leaves the mutex abandoned; it is ours all the same.
    DWORD waited = WaitForSingleObject(mutex, 5000);
    if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) {
        CloseHandle(mutex);
        return 2;
    }
    int status = advancefile(path, first, second);
    ReleaseMutex(mutex);
    CloseHandle(mutex);
    return status;
}

int entropyrecord(DWORD t0, const DWORD *values, int count, const DWORD words[4], int *status,
                  uint8_t *record) {
    for (int k = 0; k < 4; k++)
        store_le32(record + 4 * k, words[k]);
    store_le16(record + 16, (uint16_t)GetCurrentThreadId());
    store_le16(record + 18, (uint16_t)GetCurrentProcessId());

    DWORD sectors, bytes, freeclusters, clusters;
    if (!GetDiskFreeSpaceA(diskroot, &sectors, &bytes, &freeclusters, &clusters)) {
        freeclusters = 98765;
        if (*status == 0) *status = sysrandnodisk;
    }
    store_le32(record + 20, freeclusters);

    MEMORYSTATUS memory;
    memory.dwLength = sizeof memory;
    GlobalMemoryStatus(&memory);
    store_le32(record + 24, (DWORD)memory.dwAvailPhys);

    store_le32(record + 28, t0);
    SYSTEMTIME now;
    GetLocalTime(&now);
    DWORD ticks = GetTickCount();
    store_le32(record + 32,
               t0 + now.wMilliseconds + 1000u * (now.wSecond + 60u * now.wMinute) - ticks);

    int length = 36;
    for (int k = 1; k < count && length + 2 <= entropymaxlength; k++) {
        store_le16(record + length, (uint16_t)(values[k] - t0));
        length += 2;
    }
    return length;
}

int sysrandat(char *path, int digitat, const DWORD *values, int count, uint8_t out[32]) {
    if (count > 10) count = 10;
    DWORD t0 = count >= 1 ? values[0] : GetTickCount();

    DWORD words[4] = {fallbackfirst, fallbacksecond, fallbackfirst, fallbacksecond};
    int status = 3; // no place for the state files: both give their fallback values
    if (path != nullptr) {
        path[digitat] = '1';
        sysrandfile(path, &words[0], &words[1]);
        path[digitat] = '2';
        status = sysrandfile(path, &words[2], &words[3]);
        wipe(path, strlen(path));
    }

    uint8_t record[entropymaxlength];
    int length = entropyrecord(t0, values, count, words, &status, record);

    // The whitening salt, set byte by byte so that it stands nowhere as a block.
    uint8_t salt[8];
    salt[0] = 0x6A;
    salt[1] = 0xE1;
    salt[2] = 0x3C;
    salt[3] = 0x95;
    salt[4] = 0x08;
    salt[5] = 0xB7;
    salt[6] = 0x52;
    salt[7] = 0xDF;
    PBKDF2SHA1(record, (uint32_t)length, salt, sizeof salt, 10, out, 32);
    wipe(record, sizeof record);
    wipe(words, sizeof words);
    return status;
}

int sysrand(const DWORD *values, int count, uint8_t out[32]) {
    char path[pathsize];
    int at = 0;
#ifndef _WIN32
    if (!statefolder(path, sizeof path - pathlength - 1))
        return sysrandat(nullptr, 0, values, count, out);
    at = (int)strlen(path);
    path[at++] = '/';
#endif
    for (int k = 0; k < pathlength; k++)
        path[at + k] = (char)(pathkey[k] ^ pathmask[k]);
    path[at + pathlength] = 0;
    return sysrandat(path, at + pathdigit, values, count, out);
}
