// Windows' sharing rule, written out plainly, for the tests of share modes.
#pragma once

#include "port/win32.h"

// Does a second open stand beside a first? Not when one of the two has an
// access the other does not share. An open without data access takes no part.
inline bool sharable(DWORD access1, DWORD share1, DWORD access2, DWORD share2) {
    if (access1 == 0 || access2 == 0) return true;
    auto denies = [](DWORD access, DWORD share) {
        return ((access & GENERIC_READ) && !(share & FILE_SHARE_READ)) ||
               ((access & GENERIC_WRITE) && !(share & FILE_SHARE_WRITE));
    };
    return !denies(access1, share2) && !denies(access2, share1);
}
