// Keys without a console, the same on both platforms.
#include "port/shared/stdinkey.h"

#include "port/utf8.h"

#include <cstdio>
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

namespace {

// Bytes read to find a character's end and given back: stdio promises only
// one byte of ungetc.
unsigned char givenback[3];
int givenbackcount = 0;
// The last line end was a CR: an LF that comes next belongs to it.
bool aftercr = false;

int nextbyte() {
    if (givenbackcount > 0) return givenback[--givenbackcount];
#ifdef _WIN32
    // In text mode the C runtime reads on after a CR to see whether an LF
    // follows: an answer ending in CR would wait for the next one. The line
    // ends are folded here instead.
    static bool binary = false;
    if (!binary) {
        _setmode(_fileno(stdin), _O_BINARY);
        binary = true;
    }
#endif
    return getchar();
}

} // namespace

int stdinbyte(void) {
    int c = nextbyte();
    if (aftercr) {
        aftercr = false;
        if (c == '\n') c = nextbyte();
    }
    if (c == '\r') {
        aftercr = true;
        return '\n';
    }
    return c;
}

keypress stdinkey(void) {
    int c = stdinbyte();
    if (c == EOF || c == '\n') return enterkey;
    // NUL, as a terminal sends it for Ctrl+2, is the key Windows gives for it.
    if (c == 0) return {0, {0, 0, 0, 0}, 0, 3};
    keypress key = {1, {(unsigned char)c, 0, 0, 0}, 0, 0};
    // The bytes of a UTF-8 character follow each other at once.
    while (key.length < 4 && utf8char(key.text, key.length) == 0) {
        int next = nextbyte();
        if (next == EOF) break;
        key.text[key.length++] = (unsigned char)next;
    }
    if (utf8char(key.text, key.length) != key.length) {
        // Not one character after all: its first byte is a key of its own.
        while (key.length > 1)
            givenback[givenbackcount++] = key.text[--key.length];
    }
    return key;
}
