// The console's output code page as a program sees it: printed at the start,
// and, when a command line is given, again after that program ran on the same
// console (its standard output this one's). Built twice: without and with the
// suite programs' UTF-8 console output (port/win32/program/utf8console.cpp).
// Windows only.
#include <windows.h>

#include <cstdio>
#include <string>

int main(int argc, char **argv) {
    printf("%u\n", GetConsoleOutputCP());
    if (argc < 2) return 0;
    std::string line;
    for (int k = 1; k < argc; k++)
        line += std::string(k > 1 ? " \"" : "\"") + argv[k] + "\"";
    fflush(stdout);
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info = {};
    if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                        &info))
        return 2;
    WaitForSingleObject(info.hProcess, INFINITE);
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
    printf("%u\n", GetConsoleOutputCP());
    return 0;
}
