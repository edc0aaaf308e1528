// What companion does alike on both platforms, over their readsome().
#include "tests/support/run.h"

#include <chrono>

std::string companion::readline(int timeoutms) {
    using clock = std::chrono::steady_clock;
    auto deadline = clock::now() + std::chrono::milliseconds(timeoutms);
    for (;;) {
        size_t end = buffered.find('\n');
        if (end != std::string::npos) {
            std::string line = buffered.substr(0, end);
            buffered.erase(0, end + 1);
#ifdef _WIN32
            // A text-mode stream's CR LF, as runprogram folds it.
            if (!line.empty() && line.back() == '\r') line.pop_back();
#endif
            return line;
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now());
        if (left.count() <= 0 || !readsome(int(left.count()))) return {};
    }
}
