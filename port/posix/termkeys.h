// A terminal's bytes as key presses: what the POSIX key read decodes.
#pragma once

#include "port/console.h"

struct termkey {
    int used;     // bytes the key press took; 0: more bytes are needed to tell
    bool pressed; // false: a sequence that stands for no key we know, dropped
    keypress key;
};

// The key press at the start of `bytes` (`count` >= 1 of them, as the
// terminal sent them). `more`: further bytes may still come close behind, as
// the rest of a sequence does; without, the answer takes at least one byte.
// `erase`: the terminal's erase character, which is Backspace; -1 for none.
termkey decodekey(const unsigned char *bytes, int count, bool more, int erase);
