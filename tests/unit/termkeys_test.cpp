// A terminal's bytes as key presses: the sequences of the terminals in use,
// Alt, UTF-8, and what is dropped.
#include "port/posix/termkeys.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

// "N" + what the bytes gave: "N -" for a sequence dropped, "N e0:48" for a
// key without a character, "N c3a9" for a character's bytes, in hex; "0"
// when more bytes are needed. N is how many bytes it took.
std::string decoded(const std::string &bytes, bool more, int erase) {
    termkey k = decodekey((const unsigned char *)bytes.data(), int(bytes.size()), more, erase);
    if (k.used == 0) return "0";
    std::string shown = std::to_string(k.used) + " ";
    char hex[8];
    if (!k.pressed) return shown + "-";
    if (k.key.length == 0) {
        snprintf(hex, sizeof hex, "%02x:%02x", k.key.prefix, k.key.code);
        return shown + hex;
    }
    for (int i = 0; i < k.key.length; i++) {
        snprintf(hex, sizeof hex, "%02x", k.key.text[i]);
        shown += hex;
    }
    return shown;
}

} // namespace

TEST(Termkeys, Table) {
    struct row {
        std::string bytes;
        std::string key;
        bool more = false; // more bytes may still come
        int erase = 0x7f;
    };
    // clang-format off
    const row rows[] = {
        // xterm and the Linux console.
        {"\x1b[A", "3 e0:48"}, {"\x1b[B", "3 e0:50"}, {"\x1b[C", "3 e0:4d"}, {"\x1b[D", "3 e0:4b"},
        {"\x1b[H", "3 e0:47"}, {"\x1b[F", "3 e0:4f"}, {"\x1b[1~", "4 e0:47"}, {"\x1b[4~", "4 e0:4f"},
        {"\x1b[2~", "4 e0:52"}, {"\x1b[3~", "4 e0:53"}, {"\x1b[5~", "4 e0:49"}, {"\x1b[6~", "4 e0:51"},
        {"\x1bOP", "3 00:3b"}, {"\x1bOQ", "3 00:3c"}, {"\x1bOR", "3 00:3d"}, {"\x1bOS", "3 00:3e"},
        {"\x1b[15~", "5 00:3f"}, {"\x1b[17~", "5 00:40"}, {"\x1b[18~", "5 00:41"},
        {"\x1b[19~", "5 00:42"}, {"\x1b[20~", "5 00:43"}, {"\x1b[21~", "5 00:44"},
        {"\x1b[23~", "5 00:57"}, {"\x1b[24~", "5 00:58"},
        // VT100 application mode.
        {"\x1bOA", "3 e0:48"}, {"\x1bOB", "3 e0:50"}, {"\x1bOC", "3 e0:4d"}, {"\x1bOD", "3 e0:4b"},
        {"\x1bOH", "3 e0:47"}, {"\x1bOF", "3 e0:4f"},
        // rxvt: Shift and Ctrl with the cursor keys, Home and End, F1..F4,
        // and the '~' keys with modifiers.
        {"\x1b[a", "3 e0:48"}, {"\x1bOd", "3 e0:4b"}, {"\x1b[7~", "4 e0:47"}, {"\x1b[8~", "4 e0:4f"},
        {"\x1b[11~", "5 00:3b"}, {"\x1b[14~", "5 00:3e"}, {"\x1b[2$", "4 e0:52"},
        {"\x1b[3^", "4 e0:53"}, {"\x1b[5@", "4 e0:49"},
        // The Linux console's F1..F5.
        {"\x1b[[A", "4 00:3b"}, {"\x1b[[E", "4 00:3f"},
        // Modifiers give the key's own code, as on Windows.
        {"\x1b[1;5A", "6 e0:48"}, {"\x1b[3;2~", "6 e0:53"}, {"\x1b[1;2P", "6 00:3b"},
        {"\x1b[15;5~", "7 00:3f"}, {"\x1bO5P", "4 00:3b"},
        // Alt with a key is the key: the erase key is Backspace, and a
        // sequence or a UTF-8 character stays whole.
        {"\x1bx", "2 78"}, {"\x1b\x7f", "2 08"}, {"\x1b\r", "2 0d"}, {"\x1b\x1b[A", "4 e0:48"},
        {"\x1b\xc3\xa9", "3 c3a9"}, {"\x1b\x1b", "2 1b"},
        // A lone Esc, once no more comes.
        {"\x1b", "1 1b"}, {"\x1b", "0", true}, {"\x1b\x1b", "0", true},
        // Unknown sequences are taken whole and give nothing.
        {"\x1b[99~", "5 -"}, {"\x1b[200~", "6 -"}, {"\x1b[?1;2c", "7 -"}, {"\x1b[2A", "4 -"},
        {"\x1b[~", "3 -"}, {"\x1bOz", "3 -"}, {"\x1b[[z", "4 -"},
        {"\x1b[" + std::string(20, '1') + "~", "16 -"},
        // Cut off: by silence, or by a byte that belongs to no sequence.
        {"\x1b[1", "3 -"}, {"\x1b[1", "0", true}, {"\x1b[", "2 -"}, {"\x1bO", "2 -"},
        {"\x1b[[", "3 -"}, {"\x1b[1\r", "3 -", true}, {"\x1b[Ax", "3 e0:48", true},
        // UTF-8: a character is one key; bytes that make none are keys of
        // their own (a single-byte terminal's characters).
        {"\xc3\xa9", "2 c3a9"}, {"\xe2\x82\xac", "3 e282ac"}, {"\xf0\x9f\x98\x80", "4 f09f9880"},
        {"\xe2\x82", "0", true}, {"\xe2\x82", "1 e2"}, {"\xe9\r", "1 e9", true},
        {"\xa9", "1 a9"}, {"\xc0\x80", "1 c0"}, {"\xed\xa0\x80", "1 ed"},
        // The erase key is Backspace; DEL is a character when it is not.
        {"\x7f", "1 08"}, {"\x7f", "1 7f", false, 8}, {"\x08", "1 08"},
        {"a", "1 61"}, {"\r", "1 0d"}, {"\n", "1 0d"}, {std::string("\0", 1), "1 00:03"},
    };
    // clang-format on
    for (const row &r : rows) {
        std::string name;
        for (unsigned char c : r.bytes) {
            char hex[4];
            snprintf(hex, sizeof hex, "%02x ", c);
            name += hex;
        }
        EXPECT_EQ(decoded(r.bytes, r.more, r.erase), r.key) << name << (r.more ? "(more)" : "");
    }
}
