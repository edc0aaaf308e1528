// The console on Windows: the key read and output to the console device.
//
// Keys come from the console's input buffer (CONIN$), never from a redirected
// standard input; the console mode is 0 (no line input, no echo, no Ctrl+C
// processing) only while one key is read, and restored after it: keys typed
// in between wait unseen in the input buffer. Characters are read as UTF-16
// and given as UTF-8, whatever the console's code page. Output goes to
// CONOUT$, so that it shows on the screen when standard output is
// redirected. A process without a console (started detached, as the tests
// start the programs, or as a service) reads its keys from standard input and
// writes to standard output instead, as the POSIX layer does without a
// terminal.
#include "port/console.h"
#include "port/shared/stdinkey.h"
#include "port/utf8.h"

#include "port/win32.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace {

HANDLE conin = nullptr; // null: not opened yet; INVALID_HANDLE_VALUE: no console
HANDLE conout = nullptr;

// A key held down may arrive as one event with a repeat count: the presses
// still to be given.
keypress repeated;
unsigned repeatsleft = 0;

HANDLE opendevice(HANDLE &device, const char *name) {
    if (device == nullptr)
        device = CreateFileA(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                             nullptr, OPEN_EXISTING, 0, nullptr);
    return device;
}

// Keys that give neither a character nor an extended code: they are
// skipped, as are key releases. A key without a scan code and without a
// character is none the keyboard has.
bool silentkey(const KEY_EVENT_RECORD &key) {
    switch (key.wVirtualKeyCode) {
    case VK_SHIFT:
    case VK_CONTROL:
    case VK_MENU:
    case VK_CAPITAL:
    case VK_NUMLOCK:
    case VK_SCROLL:
    case VK_LWIN:
    case VK_RWIN: return true;
    default: return key.wVirtualScanCode == 0;
    }
}

keypress utf8key(unsigned long point) {
    keypress key = {0, {0, 0, 0, 0}, 0, 0};
    key.length = utf8encode(point, key.text);
    return key;
}

} // namespace

void holdkeys(void) {}

keypress readkey(void) {
    fflush(stdout);
    if (repeatsleft > 0) {
        repeatsleft--;
        return repeated;
    }
    HANDLE in = opendevice(conin, "CONIN$");
    if (in == INVALID_HANDLE_VALUE) return stdinkey();

    DWORD oldmode = 0;
    BOOL haveold = GetConsoleMode(in, &oldmode);
    SetConsoleMode(in, 0);
    keypress key = enterkey; // the console is gone: end the line
    wchar_t high = 0;        // the first half of a character beyond U+FFFF
    for (;;) {
        INPUT_RECORD record;
        DWORD got = 0;
        if (!ReadConsoleInputW(in, &record, 1, &got)) break;
        if (got == 0 || record.EventType != KEY_EVENT) continue;
        const KEY_EVENT_RECORD &k = record.Event.KeyEvent;
        if (!k.bKeyDown) continue;
        wchar_t c = k.uChar.UnicodeChar;
        if (c >= 0xD800 && c <= 0xDBFF) {
            high = c; // its second half comes as a key event of its own
            continue;
        }
        if (c >= 0xDC00 && c <= 0xDFFF) {
            if (high == 0) continue;
            key = utf8key(0x10000 + ((unsigned long)(high - 0xD800) << 10) + (c - 0xDC00u));
        } else if (c != 0) {
            key = utf8key(c);
        } else if (silentkey(k)) {
            continue;
        } else {
            // The prefix: 0xE0 for the enhanced keys of the gray block, 0 for
            // the others such as F1..F12.
            key = {0,
                   {0, 0, 0, 0},
                   (unsigned char)((k.dwControlKeyState & ENHANCED_KEY) ? 0xE0 : 0),
                   (unsigned char)(k.wVirtualScanCode & 0xFF)};
        }
        if (k.wRepeatCount > 1) {
            repeated = key;
            repeatsleft = k.wRepeatCount - 1u;
        }
        break;
    }
    if (haveold) SetConsoleMode(in, oldmode);
    return key;
}

int conprintf(const char *format, ...) {
    fflush(stdout);
    va_list args;
    va_start(args, format);
    HANDLE out = opendevice(conout, "CONOUT$");
    if (out == INVALID_HANDLE_VALUE) {
        int n = vprintf(format, args);
        va_end(args);
        return n;
    }
    // The echo is a character or two; a longer text is formatted on the heap.
    char local[256];
    va_list again;
    va_copy(again, args);
    int n = vsnprintf(local, sizeof local, format, args);
    va_end(args);
    char *text = local;
    if (n >= (int)sizeof local) {
        text = static_cast<char *>(malloc((size_t)n + 1));
        if (text == nullptr)
            n = -1;
        else
            vsnprintf(text, (size_t)n + 1, format, again);
    }
    va_end(again);
    if (n > 0) {
        DWORD written = 0;
        if (!WriteConsoleA(out, text, (DWORD)n, &written, nullptr)) n = -1;
    }
    if (text != local) free(text);
    return n;
}

bool stdinconsole(void) {
    DWORD mode;
    return GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) != 0;
}
