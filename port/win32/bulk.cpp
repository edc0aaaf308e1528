// Bulk copies on Windows: not available. The program's own loop of ReadFile
// and WriteFile does the work.
#include "port/bulkcopy.h"

BOOL bulkcopy(HANDLE, HANDLE, LPDWORD copied) {
    *copied = 0;
    return FALSE;
}
