// Reading a chunk of a file that may be a pipe.
#include "common/fileread.h"

BOOL readfull(HANDLE file, void *buffer, DWORD size, DWORD *got) {
    BYTE *at = static_cast<BYTE *>(buffer);
    DWORD done = 0;
    while (done < size) {
        DWORD n = 0;
        if (!ReadFile(file, at + done, size - done, &n, nullptr)) {
            if (GetLastError() == ERROR_BROKEN_PIPE) break;
            *got = done;
            return FALSE;
        }
        if (n == 0) break;
        done += n;
    }
    *got = done;
    return TRUE;
}
