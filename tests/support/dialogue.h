// A dialogue with a program as one row of a table: its arguments, the keys
// typed at its terminal or the bytes of its standard input, what it shows,
// its exit status, and the files of its folder before and after. A test is
// a table of these and one call of a runner per row.
#pragma once

#include "tests/support/tempdir.h"

#include <functional>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>
#ifndef _WIN32
#include "tests/support/pty.h"
#endif

// Keys typed one after the other, each in a write of its own once the
// program holds the terminal in raw mode (ptyprocess::type): a byte, an
// escape sequence, a UTF-8 character, or a whole answer at once.
struct keystrokes {
    std::vector<std::string> each;
    keystrokes() = default;
    keystrokes(std::initializer_list<std::string_view> keys) : each(keys.begin(), keys.end()) {}
};

// Every byte of text a key of its own, as a fast typist sends them.
keystrokes bytesof(std::string_view text);
// Lines typed one after the other, each ended with Enter, byte by byte.
keystrokes answers(std::initializer_list<std::string> lines);

// Files of the dialogue's folder by name (relative to it): their bytes, or
// nullopt for a file that is not there.
using folderfiles = std::map<std::string, std::optional<std::string>>;

// Every member has a default (named with {}), so a row names only what it
// needs.
struct dialogue {
    std::string name{};             // in every failure's message, with env
    std::vector<std::string> env{}; // "NAME=value" sets, "NAME" removes, for the program
    std::vector<std::string> args{};
    keystrokes keys{};                  // at a terminal
    std::optional<std::string> input{}; // without one: standard input's bytes; nullopt: the null
                                        // device
    std::string screen{};               // what the terminal showed, or standard output
    std::string errors{};               // without a terminal: standard error
    int status = 0;
    folderfiles before{}; // made in the fresh folder first (nullopt: left out)
    folderfiles after{};  // what the folder holds at the end; a file named only in before
                          // must be as it was
};

// Runs program with the row's arguments and input, without a terminal
// (runprogram), in a fresh temporary folder that is its working folder, and
// checks what it wrote to standard output and standard error, its status
// and the files.
void runwithoutterminal(const std::string &program, const dialogue &row);

#ifndef _WIN32
// The same at a terminal (ptyprocess): the keys are typed and the screen is
// compared. options.cwd is the fresh folder. prepare, when given, makes in
// it what before cannot hold (links, sparse files), before those files.
void runatterminal(const std::string &program, const dialogue &row, ptyoptions options = {},
                   const std::function<void(const tempdir &)> &prepare = {});
#endif
