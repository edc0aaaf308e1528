// The console routines of the platform layer's own: no single Win32 call
// does any of them, so both platforms implement them (port/posix/console.cpp,
// port/win32/console.cpp; what they share is in port/shared/).
#pragma once

// One key press: a character, or a key without one (cursor and function
// keys), which comes as Windows gives it: a prefix (0xE0 for the gray keys,
// 0 for the others such as F1..F12) and the key's code.
struct keypress {
    int length;            // bytes of the character: 1, or 2..4 of a UTF-8 one;
                           // 0 for a key without a character
    unsigned char text[4]; // the character's bytes (Enter is 13, Backspace 8)
    unsigned char prefix, code;
};

inline constexpr keypress enterkey = {1, {13, 0, 0, 0}, 0, 0};

// The program will read keys: the console is its own from now to its end.
// On POSIX the terminal's mode is set now and kept, so that keys typed while
// the program is busy wait unseen, and it is restored on every way out (the
// first key read does this for a program that has not). On Windows keys typed
// ahead wait unseen in the console's input buffer anyway: nothing to do.
void holdkeys(void);

// Reads one key press from the console keyboard without echo and without
// waiting for Enter. Keys that give neither a character nor a code of their
// own (Shift, Ctrl or Alt alone) are skipped; Alt with a key is that key.
keypress readkey(void);

// The same key press as codes, one per call: a character's first byte, or
// the prefix of a key without a character and its code on the next call.
// Returns 0..255.
int rawkey(void);

// printf to the console device itself, so that it shows on the screen even
// when standard output is redirected.
int conprintf(const char *format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

// Whether standard input is the console keyboard itself (not a file, a pipe,
// or no console at all).
bool stdinconsole(void);

// The next byte of standard input, for a program that reads it itself
// between key reads (which without a console read the same stream): CR, LF
// and CR LF each give one '\n' as soon as it comes (an LF right after a CR is
// skipped when it comes, never waited for); EOF at the end.
int stdinbyte(void);
