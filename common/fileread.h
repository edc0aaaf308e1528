// Reading a chunk of a file that may be a pipe.
#pragma once

#include "port/win32.h"

// Reads into `buffer` until it holds `size` bytes or the data ends, in as many
// reads as it takes: a pipe gives what it has at the moment, so one short
// read does not mean the end (of a disk file it does). The end is a read of 0 bytes, or on Windows a
// pipe whose writer has closed (ERROR_BROKEN_PIPE). *got receives the count;
// FALSE when a read fails (*got then counts the bytes before it, and
// GetLastError tells the failure).
BOOL readfull(HANDLE file, void *buffer, DWORD size, DWORD *got);

// One ReadFile, where the end of a Windows pipe reads as the end of the data
// (0 bytes), as it does everywhere else.
BOOL readsome(HANDLE file, void *buffer, DWORD size, DWORD *got);
