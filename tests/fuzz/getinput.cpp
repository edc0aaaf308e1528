// getinputwith over arbitrary key sequences, every mode and maximum length:
// calls follow each other over one input, each taking its mode, maximum
// length and default text off the front and then as many key presses as it
// reads (Enter once the input has run out). After every call the buffer must
// hold a terminated line within its size, and the echo, played on a model
// screen, must show exactly that line (or a "*" per character, or nothing).
#include "common/input.h"
#include "port/utf8.h"
#include "tests/fuzz/fuzz.h"

#include <cstdarg>
#include <cstring>

namespace {

fuzzinput keys{nullptr, 0};
int keyreads;

// Key presses as the key reads give them: a byte below 0x80; 0 or 0xE0 and a
// code for a key without a character; any other byte and two more for a
// UTF-8 character of two to four bytes.
keypress nextkey(void) {
    keyreads++;
    if (keys.size == 0) return enterkey;
    keypress k = {1, {0, 0, 0, 0}, 0, 0};
    uint8_t b = keys.byte();
    if (b == 0 || b == 0xE0) return {0, {0, 0, 0, 0}, b, keys.byte()};
    if (b < 0x80) {
        k.text[0] = b;
        return k;
    }
    uint32_t point = 0x80 + ((uint32_t)b << 16 | (uint32_t)keys.u16()) % (0x110000 - 0x80);
    if (point >= 0xD800 && point <= 0xDFFF) point -= 0x800; // no surrogates
    k.length = utf8encode(point, k.text);
    return k;
}

// The length of the character at `text` (`count` bytes left).
int charsize(const char *text, int count) {
    int size = utf8char((const unsigned char *)text, count);
    return size == 0 ? 1 : size;
}

// The echo's screen line, a character per cell: characters overwrite at the
// cursor, 8 moves it back, a line feed ends the line.
std::string screen[1024];
int cursor, widest;
bool newline, echoafterline;

int echo(const char *format, ...) {
    char text[64];
    va_list args;
    va_start(args, format);
    int n = vsnprintf(text, sizeof text, format, args);
    va_end(args);
    CHECK(n >= 0 && n < (int)sizeof text);
    for (int i = 0; i < n;) {
        if (newline) echoafterline = true;
        unsigned char c = (unsigned char)text[i];
        int size = 1;
        if (c == '\n') {
            newline = true;
        } else if (c == 8) {
            CHECK(cursor > 0);
            cursor--;
        } else {
            CHECK(cursor < (int)(sizeof screen / sizeof screen[0]));
            size = charsize(text + i, n - i);
            screen[cursor++].assign(text + i, (size_t)size);
            if (cursor > widest) widest = cursor;
        }
        i += size;
    }
    return n;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    keys = {data, size};
    while (keys.size > 0) {
        unsigned mode = keys.byte();
        // -2 .. 509: the sizes of nothing, of one terminator only, and longer
        // than the model screen needs.
        int maxlength = (int)keys.u16() % 512 - 2;
        unsigned presetlength = keys.byte();

        size_t allocated = maxlength > 0 ? (size_t)maxlength : 1;
        char *buffer = (char *)malloc(allocated);
        memset(buffer, 0x5A, allocated);
        // The default is text the program offers: printable characters,
        // with or without a terminator inside the buffer.
        std::string preset = keys.text(presetlength);
        for (size_t i = 0; i < preset.size() && i < allocated; i++)
            buffer[i] = (char)((unsigned char)preset[i] < 32 ? preset[i] + 32 : preset[i]);
        if (preset.size() < allocated) buffer[preset.size()] = 0;

        std::string before(buffer, allocated);
        cursor = widest = 0;
        newline = echoafterline = false;
        keyreads = 0;
        getinputwith(buffer, maxlength, mode, nextkey, echo);

        if (maxlength <= 0) {
            CHECK(keyreads == 0 && cursor == 0 && !newline);
            CHECK(memcmp(buffer, before.data(), allocated) == 0);
        } else {
            const char *end = (const char *)memchr(buffer, 0, (size_t)maxlength);
            CHECK(end != nullptr);
            int length = (int)(end - buffer);
            CHECK(length <= maxlength - 1);
            CHECK(newline && !echoafterline);
            for (int i = 0; i < length; i++)
                CHECK((unsigned char)buffer[i] >= 32);
            int characters = 0;
            for (int i = 0; i < length; i += charsize(buffer + i, length - i))
                characters++;
            if (mode & echomask) {
                CHECK(cursor == characters);
                for (int i = 0; i < characters; i++)
                    CHECK(screen[i] == "*");
            } else if (mode & echoplain) {
                std::string shown;
                for (int i = 0; i < cursor; i++)
                    shown += screen[i];
                CHECK(shown == std::string(buffer, (size_t)length));
                // What was rubbed out is blank on the screen.
                for (int i = cursor; i < widest; i++)
                    CHECK(screen[i] == " ");
            } else {
                CHECK(widest == 0);
            }
            // The line was ended by Enter, unless it filled up first, or a
            // default's character did not fit.
            if (length < maxlength - 1 && keyreads == 0)
                CHECK((mode & echopreset) &&
                      length + charsize(before.data() + length, maxlength - length) >
                          maxlength - 1);
        }
        free(buffer);
    }
    return 0;
}
