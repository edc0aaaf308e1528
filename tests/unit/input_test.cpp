// parsenum, and getinput's line editing with a scripted key source.
#include "common/input.h"
#include "port/utf8.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

// parsenum returns 0 with the value, or 1 and leaves the value alone, as the 777 seed checks.
// Spaces may surround the digits but a tab may not, and no sign, hex or exponent is taken. Values
// past 4294967295 fail, and so do more than ten digits even when the value is small, as
// "00000000001" shows.
TEST(Parsenum, Table) {
    struct row {
        const char *text;
        int result;
        uint32_t value;
    };
    const row rows[] = {
        {"0", 0, 0},
        {"  42  ", 0, 42},
        {"4294967295", 0, 4294967295u},
        {"0000000001", 0, 1},
        {"4294967290", 0, 4294967290u},
        {"4294967296", 1, 0},
        {"4294967300", 1, 0},
        {"5000000000", 1, 0},
        {"00000000001", 1, 0},
        {"4 2", 1, 0},
        {"", 1, 0},
        {"   ", 1, 0},
        {"-1", 1, 0},
        {"+1", 1, 0},
        {"1e3", 1, 0},
        {"0x10", 1, 0},
        {"\t1", 1, 0},
        {"12a", 1, 0},
    };
    for (const row &r : rows) {
        uint32_t value = 777;
        EXPECT_EQ(parsenum(r.text, &value), r.result) << '"' << r.text << '"';
        EXPECT_EQ(value, r.result == 0 ? r.value : 777u) << '"' << r.text << '"';
    }
}

namespace {

// The key source and echo of one scripted getinput call. Keys are written as
// the bytes a key read gives: 0 or 0xE0 and a code for a key without a
// character; a UTF-8 character's bytes for one key press; any other byte for
// a key of its own.
std::vector<keypress> keys;
// Index of the next scripted key; after a call it is the number of keys getinputwith read.
size_t keyat;
std::string shown;

// Turns the typed bytes into key presses: a 0 or 0xE0 with a byte after it is one prefixed key,
// and otherwise utf8char decides how many bytes make one character.
std::vector<keypress> presses(const std::string &typed) {
    std::vector<keypress> result;
    const unsigned char *bytes = (const unsigned char *)typed.data();
    for (size_t at = 0; at < typed.size();) {
        keypress k = {0, {0, 0, 0, 0}, 0, 0};
        if ((bytes[at] == 0 || bytes[at] == 0xE0) && at + 1 < typed.size()) {
            k.prefix = bytes[at];
            k.code = bytes[at + 1];
            at += 2;
        } else {
            int size = utf8char(bytes + at, int(typed.size() - at));
            // utf8char gives 0 when the bytes are no whole character, so such a byte, like "\xe9"
            // in "\xe9\xa9", becomes a key alone and the loop still advances.
            k.length = size == 0 ? 1 : size;
            memcpy(k.text, bytes + at, size_t(k.length));
            at += size_t(k.length);
        }
        result.push_back(k);
    }
    return result;
}

// Once the script runs out it answers Enter, so every call ends. The full-line row reads only 3
// keys of "abcd" because a maximum of 4 leaves room for 3 characters.
keypress scriptedkey() {
    return keyat < keys.size() ? keys[keyat++] : enterkey;
}

// Echo sink passed to getinputwith: each piece is formatted into 16 bytes and appended, so a piece
// longer than 15 characters would be cut.
int recordecho(const char *format, ...) {
    char text[16];
    va_list args;
    va_start(args, format);
    int n = vsnprintf(text, sizeof text, format, args);
    va_end(args);
    shown += text;
    return n;
}

struct result {
    std::string line, shown;
    size_t keysread;
};

// Resets the script, its position and the echo before each call, since they are globals. The
// preset is copied into a 64-byte buffer that getinputwith edits in place.
result edit(const std::string &typed, int maxlength, unsigned mode, const char *preset = "") {
    keys = presses(typed);
    keyat = 0;
    shown.clear();
    char buffer[64];
    snprintf(buffer, sizeof buffer, "%s", preset);
    getinputwith(buffer, maxlength, mode, scriptedkey, recordecho);
    return {buffer, shown, keyat};
}

} // namespace

// Judging by the rows, mode bit 1 masks each character as one "*" and wins over bit 2, which
// echoes; with neither, only the final newline is shown. With bit 4 the buffer's preset is the
// starting line. A backspace shows as "\b \b" per character. A preset longer than the capacity is
// cut and accepted without reading a key.
TEST(Getinput, EditingTable) {
    struct row {
        const char *name;
        std::string typed;
        int maxlength;
        unsigned mode;
        const char *preset;
        std::string line, shown;
        size_t keysread;
    };
    const row rows[] = {
        {"plain echo", "ab\r", 10, 2, "", "ab", "ab\n", 3},
        {"masked", "ab\r", 10, 1, "", "ab", "**\n", 3},
        {"mask wins over echo", "ab\r", 10, 3, "", "ab", "**\n", 3},
        {"silent", "ab\b\r", 10, 0, "", "a", "\n", 4},
        {"backspace erases", "ab\bc\r", 10, 2, "", "ac", "ab\b \bc\n", 5},
        {"backspace on empty line", "\b\bx\r", 10, 2, "", "x", "x\n", 4},
        {"control keys ignored", "\t\x1b\x03\nq\r", 10, 2, "", "q", "q\n", 6},
        {"extended keys dropped", std::string("\xE0Hx\0;y\r", 7), 10, 1, "", "xy", "**\n", 5},
        {"code 127 is stored", "\x7f\r", 10, 2, "", "\x7f", "\x7f\n", 2},
        {"full line ends without Enter", "abcd", 4, 2, "", "abc", "abc\n", 3},
        {"maximum length 1 reads nothing", "a\r", 1, 2, "", "", "\n", 0},
        {"preset shown and editable", "\bZ\r", 10, 6, "10.1", "10.Z", "10.1\b \bZ\n", 3},
        {"preset masked", "\r", 10, 5, "abc", "abc", "***\n", 1},
        {"preset silent, backspace still edits", "\b\r", 10, 4, "abc", "ab", "\n", 2},
        {"preset longer than capacity is cut and accepted", "x", 4, 6, "abcdef", "abc", "abc\n", 0},
        {"high bytes are characters", "\xe9\r", 10, 2, "", "\xe9", "\xe9\n", 2},
        // A UTF-8 character is one key press: stored and shown whole.
        {"UTF-8 character echoed", "a\u00e9\u20ac\r", 10, 2, "", "a\u00e9\u20ac", "a\u00e9\u20ac\n", 4},
        {"UTF-8 character masked", "\u00e9\U0001F600\r", 10, 1, "", "\u00e9\U0001F600", "**\n", 3},
        {"backspace erases a UTF-8 character whole", "a\u20ac\b\b\r", 10, 2, "", "",
         "a\u20ac\b \b\b \b\n", 5},
        {"one that does not fit whole is refused", "a\u00e9b", 3, 1, "", "ab", "**\n", 3},
        {"preset: UTF-8 shown and erased whole", "\b\r", 10, 5, "x\u00e9", "x", "**\b \b\n", 2},
        {"preset cut before a character that does not fit", "x", 3, 6, "a\u00e9", "a", "a\n", 0},
        // Bytes that only look like part of one are erased one by one.
        {"single bytes erased alone", "\xe9\xa9\b\r", 10, 2, "", "\xe9", "\xe9\xa9\b \b\n", 4},
    };
    for (const row &r : rows) {
        result got = edit(r.typed, r.maxlength, r.mode, r.preset);
        EXPECT_EQ(got.line, r.line) << r.name;
        EXPECT_EQ(got.shown, r.shown) << r.name;
        EXPECT_EQ(got.keysread, r.keysread) << r.name;
    }
}

// With a maximum length of 0 or below, getinputwith reads no key, echoes nothing and does not even
// write a terminator into the buffer.
TEST(Getinput, NonPositiveLengthTouchesNothing) {
    for (int maxlength : {0, -5}) {
        keys = presses("abc\r");
        keyat = 0;
        shown.clear();
        char buffer[4] = {'x', 'y', 'z', 'w'};
        getinputwith(buffer, maxlength, 2, scriptedkey, recordecho);
        EXPECT_EQ(keyat, 0u);
        EXPECT_EQ(shown, "");
        EXPECT_EQ(std::string(buffer, 4), "xyzw");
    }
}

// The character rule the key reads and the line editor share.
TEST(Utf8, EncodedAtEachLengthsBoundariesAndReadBack) {
    struct row {
        unsigned long point;
        std::string bytes;
    };
    const row rows[] = {
        {0x41, "A"},
        {0x7F, "\x7f"},
        {0x80, "\xc2\x80"},
        {0x7FF, "\xdf\xbf"},
        {0x800, "\xe0\xa0\x80"},
        {0xFFFF, "\xef\xbf\xbf"},
        {0x10000, "\xf0\x90\x80\x80"},
        {0x10FFFF, "\xf4\x8f\xbf\xbf"},
    };
    // Each code point sits at an edge of a UTF-8 length. It must encode to the given bytes, and
    // utf8char must read those bytes back as one character of that size.
    for (const row &r : rows) {
        unsigned char bytes[4];
        int size = utf8encode(r.point, bytes);
        EXPECT_EQ(std::string((const char *)bytes, size_t(size)), r.bytes) << r.point;
        EXPECT_EQ(utf8char(bytes, size), size) << r.point;
        if (size > 1) {
            EXPECT_EQ(utf8char(bytes, size - 1), 0) << r.point; // not yet whole
        }
    }
}
