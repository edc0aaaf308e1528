// Part of every program of the suite on Windows, beside its manifest (which
// makes UTF-8 the process's code page, so that names of any script reach the
// A functions): a console shows the UTF-8 the program prints right only while
// its output code page is UTF-8 too. Set at start-up, before main, and put
// back at the end: after main or exit, and on Ctrl+C or Ctrl+Break, whose
// default handling ends the process without the C library's exit. The input
// code page, in which keys arrive, stays as it was.
#include "port/win32.h"

#include <cstdio>

namespace {

// The console's own output code page while ours is set; 0 otherwise.
LONG saved = 0;

void restore() {
    const UINT codepage = (UINT)InterlockedExchange(&saved, 0);
    if (codepage == 0) return;
    fflush(stdout); // what is still buffered is UTF-8 too
    SetConsoleOutputCP(codepage);
}

BOOL WINAPI onbreak(DWORD) {
    restore();
    return FALSE; // on to the next handler, in the end the default one
}

struct utf8console {
    utf8console() {
        const UINT codepage = GetConsoleOutputCP(); // 0: no console
        if (codepage == 0 || codepage == CP_UTF8 || !SetConsoleOutputCP(CP_UTF8)) return;
        saved = (LONG)codepage;
        SetConsoleCtrlHandler(onbreak, TRUE);
    }
    ~utf8console() { restore(); }
} instance;

} // namespace
