// A fuzz target without libFuzzer: runs its input routine once over every
// file named, and over every file of every folder named, as libFuzzer does
// over its seeds. The test build links each target with this, so the
// ordinary test run replays the seed corpora (with both sanitizers).
//   fuzz_<target> file-or-folder...
// A failed check aborts; the last input named on standard error is the one.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);
// Only some targets prepare the process once; the others leave it undefined.
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int *argc, char ***argv);

int main(int argc, char **argv) {
    namespace fs = std::filesystem;
    std::vector<fs::path> inputs;
    for (int i = 1; i < argc; i++) {
        std::error_code error;
        if (fs::is_directory(argv[i], error)) {
            std::vector<fs::path> folder;
            for (const fs::directory_entry &entry : fs::directory_iterator(argv[i], error))
                if (entry.is_regular_file()) folder.push_back(entry.path());
            std::sort(folder.begin(), folder.end());
            inputs.insert(inputs.end(), folder.begin(), folder.end());
        } else if (fs::is_regular_file(argv[i], error)) {
            inputs.push_back(argv[i]);
        } else if (!error) {
            fprintf(stderr, "replay: %s: no such file or folder\n", argv[i]);
            return 1;
        }
        if (error) {
            fprintf(stderr, "replay: %s: %s\n", argv[i], error.message().c_str());
            return 1;
        }
    }
    // A replay of nothing would pass whatever the routine does.
    if (inputs.empty()) {
        fprintf(stderr, "replay: no inputs in the files or folders given\n");
        return 1;
    }

    if (LLVMFuzzerInitialize != nullptr) LLVMFuzzerInitialize(&argc, &argv);
    for (const fs::path &input : inputs) {
        std::ifstream file(input, std::ios::binary);
        std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(file),
                                   std::istreambuf_iterator<char>()};
        if (file.bad()) {
            fprintf(stderr, "replay: cannot read %s\n", input.c_str());
            return 1;
        }
        fprintf(stderr, "replay: %s\n", input.c_str());
        // Its own storage of exactly the input's size, so that a read past the
        // end is caught as under libFuzzer.
        uint8_t *data = new uint8_t[bytes.size()];
        std::copy(bytes.begin(), bytes.end(), data);
        LLVMFuzzerTestOneInput(data, bytes.size());
        delete[] data;
    }
    fprintf(stderr, "replay: %zu inputs, no finding\n", inputs.size());
    return 0;
}
