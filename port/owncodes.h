// Error numbers of the POSIX layer's own: an errno without a Win32
// counterpart reaches the programs as 0x20000000 (the customer bit of a Win32
// error number) plus the errno. Windows gives no such numbers, so there the
// same values are somebody else's and have no text here.
#pragma once

#ifndef _WIN32

#include <cstdint>

constexpr uint32_t owncodebase = 0x20000000u;

// The text of one of our numbers, "<the system's text> (errno N)", cut to
// `size` - 1 characters (nothing written when `size` is 0). False for a
// number that is not one of ours.
bool owncodetext(uint32_t code, char *text, unsigned size);

#endif
