// Reading a chunk of a file that may be a pipe.
#include "common/fileread.h"

BOOL readsome(HANDLE file, void *buffer, DWORD size, DWORD *got) {
    *got = 0;
    if (ReadFile(file, buffer, size, got, nullptr)) return TRUE;
    return GetLastError() == ERROR_BROKEN_PIPE;
}

BOOL readfull(HANDLE file, void *buffer, DWORD size, DWORD *got) {
    // A disk file gives the whole count up to its end: one read tells.
    const bool disk = GetFileType(file) == FILE_TYPE_DISK;
    BYTE *at = static_cast<BYTE *>(buffer);
    DWORD done = 0;
    while (done < size) {
        DWORD n = 0;
        if (!readsome(file, at + done, size - done, &n)) {
            *got = done;
            return FALSE;
        }
        if (n == 0) break;
        done += n;
        if (disk) break;
    }
    *got = done;
    return TRUE;
}
