// Key presses as codes, the same on both platforms.
#include "port/console.h"

namespace {

int pendingcode = -1; // the code of a key without a character, after its prefix

} // namespace

int rawkey(void) {
    if (pendingcode >= 0) {
        int code = pendingcode;
        pendingcode = -1;
        return code;
    }
    keypress key = readkey();
    if (key.length > 0) return key.text[0];
    pendingcode = key.code;
    return key.prefix;
}
