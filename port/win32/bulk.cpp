// Bulk copies and sends on Windows: not available. The programs' own loops of
// ReadFile and WriteFile, or ReadFile and send, do the work.
#include "port/bulkcopy.h"
#include "port/bulksend.h"

BOOL bulkcopy(HANDLE, HANDLE, LPDWORD copied) {
    *copied = 0;
    return FALSE;
}

int bulksend(SOCKET, HANDLE) {
    return 0;
}
