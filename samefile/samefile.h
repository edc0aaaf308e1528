// samefile: compares one pair of files, or every file matching a wildcard
// with the file of corresponding name in a second place.
#pragma once

#include "port/win32.h"
#include "samefile/names.h"

// Each file is read in chunks of this many bytes.
constexpr DWORD chunksize = 16384;

// Results of a pair, and the program's exit statuses.
enum : int {
    resultequal = 0,
    resultfailed = 1, // a file could not be opened or read; also the usage text
    resultdiffer = 2,
    resultstopped = 16, // Esc at a pause
};

struct sameoptions {
    bool pause = false;  // "-p...": wait for a key after a pair that differed or failed
    bool nobeep = false; // "-nob...": no beeps
};

// Compares two files and prints all about the pair. Returns resultequal,
// resultfailed, resultdiffer, or resultstopped when Esc ended a pause.
int cmpfiles(const sameoptions &options, const char *path1, const char *path2);

// The pause after a pair that differed or failed. True when Esc was pressed.
bool pausekey(const sameoptions &options);

// The program. Returns the exit status.
int samefilemain(int argc, char **argv);
