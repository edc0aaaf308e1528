// For samefile's tests on both platforms: paths in the platform's own form
// (the tests write them with '/'; on Windows only '\' and ':' end a folder),
// and whether Windows is Wine.
#pragma once

#include "tests/support/run.h"
#include <string>
#ifdef _WIN32
#include <windows.h>
#endif

#ifdef _WIN32
constexpr char nativesep = '\\';
#else
constexpr char nativesep = '/';
#endif

// The summary line of a wildcard run: how many files matched the first
// pattern, word for word as the program prints it.
inline std::string foundline(size_t count) {
    return std::string("\n").append(std::to_string(count)).append(
        " file(s) found matching 1st file spec\n");
}

// text with every '/' turned into the platform's separator.
inline std::string native(std::string text) {
    for (char &c : text)
        if (c == '/') c = nativesep;
    return text;
}

