// The test build's table of system calls and its plan of faults (see
// syscalls.h). Release builds compile none of this: they call the system
// directly and read no environment.
//
// A fault meets the Nth call of its kind in the process, counted from the
// moment the plan was made. It fails the call with its errno before the
// system sees it, or cuts the length the call asks for, so that the system
// does less than asked: the layer meets the same results as from a real
// device, and maps them the same way.
#ifdef PORT_FAULTS

#include "port/posix/syscalls.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <mutex>
#include <type_traits>

namespace {

constexpr const char *kinds[] = {
#define PORT_NAME(name, ...) #name,
    PORT_SYSCALLS(PORT_NAME)
#undef PORT_NAME
};

struct fault {
    char kind[16];
    unsigned nth;  // the call it meets, counted from 1
    int err;       // the errno it fails with; 0: a short call
    size_t cut;    // a short call asks for at most this many bytes
    unsigned seen; // calls of its kind so far
};

constexpr int maxfaults = 16;
fault plan[maxfaults];
std::atomic<int> planned{0};
std::mutex planlock;

// "trace" in a plan lists every call on standard error as the plan names it
// ("read 3"), for finding the N of a fault.
std::atomic<bool> tracing{false};
unsigned traced[std::size(kinds)];

[[noreturn]] void badplan(const char *why, const char *what) {
    fprintf(stderr, "SUITE_FAULTS: %s: %s\n", why, what);
    abort();
}

// What the plan does to this call of `kind`: the errno it fails with, or 0
// to go on, with *count cut where the plan shortens it.
int injected(const char *kind, size_t *count) {
    if (planned.load() == 0 && !tracing.load()) return 0;
    std::lock_guard<std::mutex> hold(planlock);
    if (tracing) {
        for (size_t k = 0; k < std::size(kinds); k++)
            if (strcmp(kinds[k], kind) == 0) fprintf(stderr, "%s %u\n", kind, ++traced[k]);
    }
    int err = 0;
    for (int k = 0; k < planned.load(); k++) {
        fault &f = plan[k];
        if (strcmp(f.kind, kind) != 0 || ++f.seen != f.nth) continue;
        if (f.err != 0)
            err = f.err;
        else if (count == nullptr)
            badplan("no length to shorten", kind);
        else if (*count > f.cut)
            *count = f.cut;
    }
    return err;
}

template <class R> R failure() {
    if constexpr (std::is_pointer_v<R>)
        return nullptr;
    else
        return -1;
}

// An errno by its name ("EIO") or number.
int errnumber(const char *text) {
    char *end;
    long n = strtol(text, &end, 10);
    if (end != text && *end == 0) return n > 0 && n < 4096 ? (int)n : 0;
    for (int e = 1; e < 4096; e++) {
        const char *name = strerrorname_np(e);
        if (name != nullptr && strcmp(name, text) == 0) return e;
    }
    return 0;
}

// One fault, "KIND N ERRNO" or "KIND N short M".
fault parsefault(const char *text) {
    fault f = {};
    char action[32];
    int used = 0;
    if (sscanf(text, " %15s %u %31s%n", f.kind, &f.nth, action, &used) != 3 || f.nth == 0)
        badplan("not KIND N ERRNO or KIND N short M", text);
    bool known = false;
    for (const char *kind : kinds)
        known = known || strcmp(kind, f.kind) == 0;
    if (!known) badplan("no such call", f.kind);
    const char *rest = text + used;
    if (strcmp(action, "short") == 0) {
        int more = 0;
        if (sscanf(rest, " %zu%n", &f.cut, &more) != 1) badplan("short needs a length", text);
        rest += more;
    } else if ((f.err = errnumber(action)) == 0) {
        badplan("no such errno", action);
    }
    rest += strspn(rest, " ");
    if (*rest != 0) badplan("more than one fault; separate them with commas", text);
    return f;
}

// A program of the test build takes its plan from the environment, before main.
struct environmentplan {
    environmentplan() { planfaults(getenv("SUITE_FAULTS")); }
} const fromenvironment;

} // namespace

void planfaults(const char *text) {
    std::lock_guard<std::mutex> hold(planlock);
    planned = 0;
    tracing = false;
    memset(traced, 0, sizeof traced);
    if (text == nullptr) return;
    char copy[1024];
    if (strlen(text) >= sizeof copy) badplan("plan too long", text);
    strcpy(copy, text);
    int count = 0;
    char *save = nullptr;
    for (char *item = strtok_r(copy, ",", &save); item != nullptr;
         item = strtok_r(nullptr, ",", &save)) {
        item += strspn(item, " ");
        if (*item == 0) continue;
        if (strncmp(item, "trace", 5) == 0 && item[5 + strspn(item + 5, " ")] == 0) {
            tracing = true;
            continue;
        }
        if (count == maxfaults) badplan("too many faults", text);
        plan[count++] = parsefault(item);
    }
    planned = count;
}

// The system's own calls, each behind the plan.
#define PORT_DEFAULT(name, result, params, args, length)                                           \
    .name = [] params -> result {                                                                  \
        if (int err = injected(#name, length)) {                                                   \
            errno = err;                                                                           \
            return failure<result>();                                                              \
        }                                                                                          \
        return ::name args;                                                                        \
    },
constinit syscalltable syscalls = {PORT_SYSCALLS(PORT_DEFAULT)};
#undef PORT_DEFAULT

#endif
