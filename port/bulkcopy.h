// Copying between two files in large steps, without passing the bytes through
// the program: a routine of the platform layer's own, since Win32 has no call
// that copies between two open handles at their file pointers.
#pragma once

#include "port/win32.h"

// Copies the next bytes of `source`, from its file pointer, to `target` at
// its file pointer, in one step of the system's (at most 1 GB), and moves both
// pointers past them. TRUE with *copied > 0 when it copied; FALSE with
// *copied 0 when it copied nothing: at the end of the source, where the system
// cannot copy between these two (a pipe, a device, another file system, or
// Windows), or on a failure. The caller then goes on from the pointers with
// ReadFile and WriteFile, which find the end or meet the failure themselves.
BOOL bulkcopy(HANDLE target, HANDLE source, LPDWORD copied);
