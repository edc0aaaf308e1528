// A terminal's bytes as key presses.
//
// Cursor and function keys arrive as escape sequences: CSI (ESC [) or SS3
// (ESC O), a number, modifiers after a ';', and a final byte. The sequences
// differ between terminals (xterm, VT100 application mode, rxvt, the Linux
// console); one table holds them all with their Windows codes, in a plain
// form: modifiers are dropped (Windows gives the same code with Shift, Ctrl
// or Alt), and so are the rxvt finals '$', '^' and '@', which stand for '~'
// with modifiers. ESC before any other key is Alt with that key, which is
// the key. What neither the table nor these rules know is read to its end
// and dropped.
#include "port/posix/termkeys.h"

#include "port/utf8.h"

#include <cstring>
#include <string_view>

namespace {

constexpr unsigned char esc = 27;

struct sequence {
    std::string_view text; // after ESC, in the plain form
    unsigned char prefix, code;
};

// clang-format off
constexpr sequence sequences[] = {
    // Cursor keys: xterm and the Linux console, application mode, and rxvt's
    // forms with Shift and with Ctrl.
    {"[A", 0xE0, 0x48}, {"OA", 0xE0, 0x48}, {"[a", 0xE0, 0x48}, {"Oa", 0xE0, 0x48}, // up
    {"[B", 0xE0, 0x50}, {"OB", 0xE0, 0x50}, {"[b", 0xE0, 0x50}, {"Ob", 0xE0, 0x50}, // down
    {"[C", 0xE0, 0x4D}, {"OC", 0xE0, 0x4D}, {"[c", 0xE0, 0x4D}, {"Oc", 0xE0, 0x4D}, // right
    {"[D", 0xE0, 0x4B}, {"OD", 0xE0, 0x4B}, {"[d", 0xE0, 0x4B}, {"Od", 0xE0, 0x4B}, // left
    // Home and End: xterm, its application mode, VT220 (the Linux console), rxvt.
    {"[H", 0xE0, 0x47}, {"OH", 0xE0, 0x47}, {"[1~", 0xE0, 0x47}, {"[7~", 0xE0, 0x47},
    {"[F", 0xE0, 0x4F}, {"OF", 0xE0, 0x4F}, {"[4~", 0xE0, 0x4F}, {"[8~", 0xE0, 0x4F},
    {"[2~", 0xE0, 0x52}, // Insert
    {"[3~", 0xE0, 0x53}, // Delete
    {"[5~", 0xE0, 0x49}, // Page Up
    {"[6~", 0xE0, 0x51}, // Page Down
    // F1..F5: VT100, xterm with modifiers, rxvt and VT220, the Linux console.
    {"OP", 0, 0x3B}, {"[P", 0, 0x3B}, {"[11~", 0, 0x3B}, {"[[A", 0, 0x3B},
    {"OQ", 0, 0x3C}, {"[Q", 0, 0x3C}, {"[12~", 0, 0x3C}, {"[[B", 0, 0x3C},
    {"OR", 0, 0x3D}, {"[R", 0, 0x3D}, {"[13~", 0, 0x3D}, {"[[C", 0, 0x3D},
    {"OS", 0, 0x3E}, {"[S", 0, 0x3E}, {"[14~", 0, 0x3E}, {"[[D", 0, 0x3E},
    {"[15~", 0, 0x3F}, {"[[E", 0, 0x3F},
    // F6..F12.
    {"[17~", 0, 0x40}, {"[18~", 0, 0x41}, {"[19~", 0, 0x42}, {"[20~", 0, 0x43},
    {"[21~", 0, 0x44}, {"[23~", 0, 0x57}, {"[24~", 0, 0x58},
};
// clang-format on

// Longer than any key's sequence: what runs on is dropped at this length.
constexpr int longest = 16;

termkey needmore() {
    return {0, false, {}};
}

termkey character(const unsigned char *bytes, int length) {
    termkey k = {length, true, {length, {}, 0, 0}};
    memcpy(k.key.text, bytes, (size_t)length);
    return k;
}

termkey dropped(int used) {
    return {used, false, {}};
}

// The sequence `text` (plain form) of `used` bytes: its key, or nothing.
termkey lookup(std::string_view text, int used) {
    for (const sequence &s : sequences)
        if (s.text == text) return {used, true, {0, {}, s.prefix, s.code}};
    return dropped(used);
}

bool parameterbyte(unsigned char b) {
    return b >= 0x30 && b <= 0x3F; // digits, ';' and the private markers
}

bool finalbyte(unsigned char b) {
    return b >= 0x20 && b <= 0x7E && !parameterbyte(b);
}

// The sequence after ESC and its introducer ('[' or 'O', at bytes[1]).
termkey controlsequence(const unsigned char *bytes, int count, bool more) {
    const bool csi = bytes[1] == '[';
    int at = 2;
    // The Linux console's F1..F5: ESC [ [ and a letter.
    if (csi && count > 2 && bytes[2] == '[') {
        if (count == 3) return more ? needmore() : dropped(3);
        if (!finalbyte(bytes[3])) return dropped(3);
        char text[] = {'[', '[', (char)bytes[3]};
        return lookup({text, 3}, 4);
    }
    while (at < count && at < longest && parameterbyte(bytes[at]))
        at++;
    if (at == longest) return dropped(at);
    if (at == count) return more ? needmore() : dropped(at);
    // Cut off by a byte that belongs to no sequence: what came is dropped,
    // and that byte is the next key.
    if (!finalbyte(bytes[at])) return dropped(at);
    const int used = at + 1;
    std::string_view parameters((const char *)bytes + 2, (size_t)(at - 2));
    unsigned char last = bytes[at];

    // The key's number is the first parameter; modifiers follow a ';'.
    std::string_view number = parameters.substr(0, parameters.find(';'));
    if (number.find_first_not_of("0123456789") != std::string_view::npos ||
        parameters.find_first_not_of("0123456789;") != std::string_view::npos)
        return dropped(used);
    char text[longest + 2];
    size_t length = 0;
    text[length++] = (char)bytes[1];
    if (!csi) {
        // SS3 carries no number: a digit there is a modifier.
    } else if (last == '~' || last == '$' || last == '^' || last == '@') {
        if (number.empty()) return dropped(used);
        memcpy(text + length, number.data(), number.size());
        length += number.size();
        last = '~';
    } else if (!number.empty() && number != "1") {
        return dropped(used); // a letter key's number, when it has one, is 1
    }
    text[length++] = (char)last;
    return lookup({text, length}, used);
}

} // namespace

termkey decodekey(const unsigned char *bytes, int count, bool more, int erase) {
    const unsigned char b = bytes[0];
    if (b == esc) {
        if (count == 1) return more ? needmore() : character(bytes, 1); // a lone Esc
        if (bytes[1] == '[' || bytes[1] == 'O') return controlsequence(bytes, count, more);
        // Alt with a key: the key itself, whatever it is (Esc too).
        termkey k = decodekey(bytes + 1, count - 1, more, erase);
        if (k.used > 0) k.used++;
        return k;
    }
    if (b == 0) return {1, true, {0, {}, 0, 0x03}}; // NUL: Ctrl+2, as Windows gives it
    if (erase >= 0 && b == erase) {
        static const unsigned char backspace = 8;
        return character(&backspace, 1);
    }
    // LF is Enter too: Ctrl+J, and an Enter typed before the program took
    // the terminal, which the terminal's line mode turned into LF.
    if (b == '\n') {
        static const unsigned char enter = '\r';
        return character(&enter, 1);
    }
    int size = utf8char(bytes, count);
    if (size == 0) return more ? needmore() : character(bytes, 1);
    return character(bytes, size);
}
