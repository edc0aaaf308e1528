// A plan of faults for the POSIX layer's system calls (port/posix/syscalls.h)
// for as long as the object lives; the calls are the system's again after.
#pragma once

#include "port/posix/syscalls.h"

struct faultplan {
    explicit faultplan(const char *plan) { planfaults(plan); }
    ~faultplan() { planfaults(nullptr); }
    faultplan(const faultplan &) = delete;
    faultplan &operator=(const faultplan &) = delete;
};
