// bytecopy without a terminal: the typed lines and the yes/no words all come
// from standard input, one stream, so answers typed ahead are not lost.
#include "tests/support/dialogue.h"
#include "tests/support/run.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// SUITE_BIN_DIR is a string literal, so it joins "/bytecopy" at compile time.
const std::string program = SUITE_BIN_DIR "/bytecopy";
// Every row's screen starts with this text, which includes the answer src and its size, so each
// row's before must give src exactly 1000 bytes.
const std::string banner = "Copy bytes from one file to another\n"
                           "  Byte displacements in file can be entered as n or e (end of file)\n"
                           "  or * (previous ending displ in the file) or *+n or x (exit)\n"
                           "Enter source file name: src\nSource file size is 1000 bytes\n";

// Bytes vary along the file, so a copy taken from a wrong displacement shows up in after. The i /
// 251 term keeps the values from repeating every 256 bytes. Byte 0 is 0, and byte 256 is 256 × 7 +
// 1 = 1793, stored as its low byte, 1.
std::string pattern(size_t size) {
    std::string data(size, 0);
    for (size_t i = 0; i < size; i++)
        data[i] = (char)(i * 7 + i / 251);
    return data;
}

} // namespace

TEST(BytecopyNoTerminal, AnswersTypedAhead) {
    const std::string data = pattern(1000);
    // Two copies to new in one run. The first, 0 to 500, creates it. In the second, * starts at
    // the last end, 500, and *+100 ends at 600. The answer e puts the target start at new's end,
    // 500, so new ends as the first 600 bytes of src. After the first yes/no question the screen
    // shows only a line end, not the answer.
    const std::string twocycles =
        banner + "Enter start byte displacement in source file: 0\n"
                 "Enter end byte displacement in source file: 500\n"
                 "Source file: src\nStart displ: 0  End displ: 500  # bytes to copy: 500\n\n"
                 "Enter target file name or 0 to exit: new\nNew target file created: new\n"
                 "Using start displ = 0 in new target file\nCopy starting...\n500 bytes copied\n"
                 "Another target file? (y/n) \n"
                 "Enter start byte displacement in source file: *\n"
                 "Enter end byte displacement in source file: *+100\n"
                 "Source file: src\nStart displ: 500  End displ: 600  # bytes to copy: 100\n\n"
                 "Enter target file name or 0 to exit: new\n"
                 "Target file already exists, size 500 bytes\n"
                 "Enter start byte displacement in target file: e\n"
                 "Using start displ = 500 in target file\nCopy starting...\n100 bytes copied\n"
                 "Another target file? (y/n) ";
    // Each row gives the whole standard input, the expected screen, an exit status where one is
    // set, and the files before and after. A std::nullopt in after means new must not exist once
    // the run is over.
    const dialogue rows[] = {
        // The words after "y" on its line answer nothing.
        {.name = "two cycles in one go",
         .input = "src\n0\n500\nnew\ny please\n*\n*+100\nnew\ne\nn\n",
         .screen = twocycles,
         .before = {{"src", data}},
         .after = {{"new", data.substr(0, 600)}}},
        // CR and CR LF end lines as LF does, the yes/no word's line too.
        {.name = "CR and CR LF line ends",
         .input = "src\r0\r\n500\rnew\r\ny please\r*\r\n*+100\rnew\re\r\nn\r",
         .screen = twocycles,
         .before = {{"src", data}},
         .after = {{"new", data.substr(0, 600)}}},
        {.name = "input ends with the yes/no question",
         .input = "src\n0\n2\nnew\n",
         .screen = banner +
                   "Enter start byte displacement in source file: 0\n"
                   "Enter end byte displacement in source file: 2\n"
                   "Source file: src\nStart displ: 0  End displ: 2  # bytes to copy: 2\n\n"
                   "Enter target file name or 0 to exit: new\nNew target file created: new\n"
                   "Using start displ = 0 in new target file\nCopy starting...\n2 bytes copied\n"
                   "Another target file? (y/n) ",
         .before = {{"src", data}},
         .after = {{"new", data.substr(0, 2)}}},
        // Asked again with nothing left to read, a question would be asked for ever.
        {.name = "input ends where a displacement is asked again",
         .input = "src\n0\n",
         .screen = banner + "Enter start byte displacement in source file: 0\n"
                            "Enter end byte displacement in source file: \n"
                            "** Invalid value. Re-enter it (n/e/*/*+n/x): \nProgram terminated\n",
         .status = 1,
         .before = {{"src", data}},
         .after = {{"new", std::nullopt}}},
        {.name = "input ends where a target is asked again",
         .input = "src\n0\n10\nnofolder/new",
         .screen = banner +
                   "Enter start byte displacement in source file: 0\n"
                   "Enter end byte displacement in source file: 10\n"
                   "Source file: src\nStart displ: 0  End displ: 10  # bytes to copy: 10\n\n"
                   "Enter target file name or 0 to exit: nofolder/new\n"
                   "** Unable to open target file: Path not found\nProgram terminated\n",
         .status = 1,
         .before = {{"src", data}},
         .after = {{"new", std::nullopt}}},
    };
    // The same program runs once per row, and each run gets only that row's input and files.
    for (const dialogue &row : rows)
        runwithoutterminal(program, row);
}
