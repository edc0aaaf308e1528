#include "port/utf8.h"

int utf8char(const unsigned char *bytes, int count) {
    const unsigned char lead = bytes[0];
    int size;
    // The second byte's range also shuts out overlong forms, surrogates and
    // code points beyond U+10FFFF.
    unsigned char low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        size = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        size = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        size = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 1;
    }
    for (int i = 1; i < size; i++) {
        if (i >= count) return 0;
        if (bytes[i] < low || bytes[i] > high) return 1;
        low = 0x80;
        high = 0xBF;
    }
    return size;
}

int utf8encode(unsigned long point, unsigned char bytes[4]) {
    if (point < 0x80) {
        bytes[0] = (unsigned char)point;
        return 1;
    }
    // Continuation bytes from the last, six bits each; the rest goes into
    // the lead byte beside the marks of the length.
    static const unsigned char leadmarks[] = {0, 0, 0xC0, 0xE0, 0xF0};
    int size = point < 0x800 ? 2 : point < 0x10000 ? 3 : 4;
    for (int i = size - 1; i > 0; i--) {
        bytes[i] = (unsigned char)(0x80 | (point & 0x3F));
        point >>= 6;
    }
    bytes[0] = (unsigned char)(leadmarks[size] | point);
    return size;
}
