// The key read of a process with no console at all: the bytes of standard
// input, through stdio (stdinbyte, port/console.h), so that a program that
// also reads standard input itself loses nothing between the two. A line
// end is Enter, and so is the end of input, from then on; a UTF-8 character
// is one key.
// (On Windows standard input is read in binary mode: the C runtime's text mode
// would wait after a CR for an LF.) Used by the console routines of both
// platforms; programs call readkey().
#pragma once

#include "port/console.h"

keypress stdinkey(void);
