// The one rule by which bytes make a character, for the key reads and the
// line editor: a well-formed UTF-8 sequence of two to four bytes is one
// character; any other byte is a character of its own (a terminal or a file
// in a single-byte code page).
#pragma once

// The character at the start of `bytes` (`count` >= 1 of them): its length
// (2..4) when they hold a whole UTF-8 character, 1 for a byte that begins
// none, 0 when they begin one that is not yet whole.
int utf8char(const unsigned char *bytes, int count);

// Writes the UTF-8 bytes of `point` (at most U+10FFFF, no surrogate) and
// returns how many (1..4).
int utf8encode(unsigned long point, unsigned char bytes[4]);
