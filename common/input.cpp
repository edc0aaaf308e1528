// Console line input and the number parser.
#include "common/input.h"

#include "port/utf8.h"

#include <cstring>

namespace {

// The length of the last character of the line's first `length` bytes: a
// UTF-8 character is erased whole.
int lastcharlength(const char *line, int length) {
    int start = length - 1;
    while (start > 0 && length - start < 4 && ((unsigned char)line[start] & 0xC0) == 0x80)
        start--;
    int size = utf8char((const unsigned char *)line + start, length - start);
    return size == length - start ? size : 1;
}

} // namespace

void getinputwith(char *buffer, int maxlength, unsigned mode, keypress (*key)(void),
                  int (*echo)(const char *format, ...)) {
    if (maxlength <= 0) return;
    const int capacity = maxlength - 1;
    const bool masked = (mode & echomask) != 0;
    const bool plain = !masked && (mode & echoplain) != 0;

    // A character is shown as one, whatever its bytes.
    auto show = [&](const char *text, int size) {
        if (masked)
            echo("*");
        else if (plain)
            echo("%.*s", size, text);
    };

    int length = 0;
    int limit = capacity; // a default that does not fit fills the line
    if (mode & echopreset) {
        while (length < limit && buffer[length] != 0) {
            int size = utf8char((const unsigned char *)buffer + length, maxlength - length);
            if (size == 0) size = 1;
            if (length + size > capacity) {
                limit = length;
            } else {
                show(buffer + length, size);
                length += size;
            }
        }
    }
    while (length < limit) {
        keypress k = key();
        if (k.length == 0) continue; // keys without a character do nothing
        int c = k.text[0];
        if (c == 13) break;
        if (c == 8) {
            if (length == 0) continue;
            length -= lastcharlength(buffer, length);
            if (masked || plain) echo("%c %c", 8, 8);
        } else if (c < 32) {
            // Tab, Esc, Ctrl+letters: ignored
        } else if (length + k.length <= capacity) {
            // A character that does not fit whole is refused, as keys past
            // the end are.
            memcpy(buffer + length, k.text, (size_t)k.length);
            show(buffer + length, k.length);
            length += k.length;
        }
    }
    buffer[length] = 0;
    echo("\n");
}

void getinput(char *buffer, int maxlength, unsigned mode) {
    getinputwith(buffer, maxlength, mode, readkey, conprintf);
}

int parsenum(const char *text, uint32_t *value) {
    uint32_t v = 0;
    int digits = 0;
    bool enddigits = false;
    for (const char *p = text; *p != 0; p++) {
        char c = *p;
        if (c == ' ') {
            if (digits > 0) enddigits = true;
            continue;
        }
        if (enddigits || c < '0' || c > '9' || digits == 10) return 1;
        uint32_t d = (uint32_t)(c - '0');
        if (digits == 9 && (v > 429496729u || (v == 429496729u && d > 5))) return 1;
        v = v * 10 + d;
        digits++;
    }
    if (digits == 0) return 1;
    *value = v;
    return 0;
}
