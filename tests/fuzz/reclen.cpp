// recmend's record-length parser over arbitrary bytes of arbitrary length
// (it takes a length, so the text has no terminator here), against the rule
// as its manual and header state it.
#include "recmend/recmend.h"
#include "tests/fuzz/fuzz.h"

#include <cstring>
#include <string>

namespace {

// At most 9 characters, at least one; blanks before anything else count as
// nothing, and a text of blanks alone is -1; what follows them is decimal
// digits only (no sign, no blank between or after them), read as a decimal
// number with leading zeros allowed; anything else is -2.
long rulelength(const std::string &text) {
    if (text.empty() || text.size() > 9) return -2;
    size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return -1;
    std::string digits = text.substr(first);
    if (digits.find_first_not_of("0123456789") != std::string::npos) return -2;
    return std::stol(digits);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    char *text = (char *)calloc(size > 0 ? size : 1, 1);
    if (size > 0) memcpy(text, data, size);
    long got = parsereclen(text, size);
    CHECK(got == rulelength(std::string(text, size)));
    CHECK(got >= -2 && got <= 999999999);
    free(text);
    return 0;
}
