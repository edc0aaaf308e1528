// The system calls of the POSIX layer, in one table.
//
// Every file of port/posix/ calls the system through `sys::`: sys::read,
// sys::open, sys::send ... In a release build those names are the system's
// own (using-declarations), so the calls are the plain system calls they
// read as. The test build (PORT_FAULTS) sends every one of them through
// `syscalls`, a table of function pointers: a test may replace an entry, and
// the entries the table starts with are the system's calls behind a plan of
// faults (faults.cpp) that fails the Nth call of a kind with a chosen errno,
// or shortens the Nth read, write, copy or send. A program of the test build
// takes its plan from the environment variable SUITE_FAULTS; release builds
// read no environment.
//
// Calls that cannot fail (getpid, gettid, getuid, clock_gettime, sysconf)
// have nothing to inject and are made directly; so are library routines that
// are no system calls of their own (gethostbyname, getpwuid_r, localtime_r,
// stdio), and the calls of signal handlers (the terminal's mode given back,
// signals), which must not meet the table's lock.
//
// A new call joins by one line in PORT_SYSCALLS, then is called as sys::name.
#pragma once

#include <cerrno>
#include <cstdint>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysinfo.h>
#include <sys/types.h>
#include <termios.h>
#include <unistd.h>

// Each call: name, result, parameters, the arguments that pass them on, and
// where its length is (the one a "short" fault cuts), or nullptr. The
// variadic calls take their last argument always: open its mode, fcntl a
// pointer (an int for the flag commands, see below).
// clang-format off
#define PORT_SYSCALLS(X)                                                                           \
    X(open,       int,       (const char *path, int flags, mode_t mode), (path, flags, mode), nullptr) \
    X(close,      int,       (int fd), (fd), nullptr)                                              \
    X(read,       ssize_t,   (int fd, void *buffer, size_t count), (fd, buffer, count), &count)    \
    X(write,      ssize_t,   (int fd, const void *buffer, size_t count), (fd, buffer, count), &count) \
    X(pread,      ssize_t,   (int fd, void *buffer, size_t count, off_t at), (fd, buffer, count, at), &count) \
    X(pwrite,     ssize_t,   (int fd, const void *buffer, size_t count, off_t at), (fd, buffer, count, at), &count) \
    X(copy_file_range, ssize_t, (int in, off_t *inat, int out, off_t *outat, size_t count, unsigned flags), (in, inat, out, outat, count, flags), &count) \
    X(lseek,      off_t,     (int fd, off_t offset, int whence), (fd, offset, whence), nullptr)    \
    X(fstat,      int,       (int fd, struct stat *st), (fd, st), nullptr)                         \
    X(fstatat,    int,       (int dirfd, const char *path, struct stat *st, int flags), (dirfd, path, st, flags), nullptr) \
    X(stat,       int,       (const char *path, struct stat *st), (path, st), nullptr)             \
    X(fcntl,      int,       (int fd, int cmd, void *arg), (fd, cmd, arg), nullptr)                \
    X(flock,      int,       (int fd, int operation), (fd, operation), nullptr)                    \
    X(ftruncate,  int,       (int fd, off_t length), (fd, length), nullptr)                        \
    X(fchmod,     int,       (int fd, mode_t mode), (fd, mode), nullptr)                           \
    X(mkdir,      int,       (const char *path, mode_t mode), (path, mode), nullptr)               \
    X(dup,        int,       (int fd), (fd), nullptr)                                              \
    X(fdopendir,  DIR *,     (int fd), (fd), nullptr)                                              \
    X(readdir,    dirent *,  (DIR *dir), (dir), nullptr)                                           \
    X(closedir,   int,       (DIR *dir), (dir), nullptr)                                           \
    X(getcwd,     char *,    (char *buffer, size_t size), (buffer, size), nullptr)                 \
    X(statvfs,    int,       (const char *path, struct statvfs *vfs), (path, vfs), nullptr)        \
    X(sysinfo,    int,       (struct sysinfo *info), (info), nullptr)                              \
    X(nanosleep,  int,       (const struct timespec *wanted, struct timespec *left), (wanted, left), nullptr) \
    X(socket,     int,       (int domain, int type, int protocol), (domain, type, protocol), nullptr) \
    X(connect,    int,       (int fd, const struct sockaddr *address, socklen_t length), (fd, address, length), nullptr) \
    X(poll,       int,       (struct pollfd *fds, nfds_t nfds, int timeout), (fds, nfds, timeout), nullptr) \
    X(getsockopt, int,       (int fd, int level, int name, void *value, socklen_t *length), (fd, level, name, value, length), nullptr) \
    X(send,       ssize_t,   (int fd, const void *buffer, size_t count, int flags), (fd, buffer, count, flags), &count) \
    X(recv,       ssize_t,   (int fd, void *buffer, size_t count, int flags), (fd, buffer, count, flags), &count) \
    X(tcgetattr,  int,       (int fd, struct termios *mode), (fd, mode), nullptr)
// clang-format on

// A call made again while a signal interrupts it (EINTR): a Windows call is
// never interrupted. Not for close(2), whose descriptor is gone either way.
template <class Call> auto uninterrupted(Call call) {
    auto result = call();
    while (result == -1 && errno == EINTR)
        result = call();
    return result;
}

#ifdef PORT_FAULTS

struct syscalltable {
#define PORT_FIELD(name, result, params, args, length) result(*name) params;
    PORT_SYSCALLS(PORT_FIELD)
#undef PORT_FIELD
};

// What the layer calls. It starts as the system's calls behind the plan.
extern syscalltable syscalls;

// Replaces the plan of faults; every count starts again. The plan is a list
// of faults separated by commas, each "KIND N ERRNO" (the Nth call of KIND,
// counted from 1, fails with ERRNO, by name or number) or "KIND N short M"
// (the Nth call of KIND asks for at most M bytes); "trace" lists every call
// on standard error as a plan names it ("read 3"). "" or null: no faults. A
// plan that cannot be read ends the process with a message on standard
// error: it is the test's mistake.
void planfaults(const char *plan);

namespace sys {
#define PORT_CALL(name, result, params, args, length)                                              \
    inline result name params {                                                                    \
        return syscalls.name args;                                                                 \
    }
PORT_SYSCALLS(PORT_CALL)
#undef PORT_CALL

// The shorter forms of the variadic calls, as the system's own take them.
inline int open(const char *path, int flags) {
    return open(path, flags, 0);
}
inline int fcntl(int fd, int cmd) {
    return fcntl(fd, cmd, nullptr);
}
inline int fcntl(int fd, int cmd, int arg) {
    return fcntl(fd, cmd, (void *)(intptr_t)arg);
}
} // namespace sys

#else

namespace sys {
#define PORT_USING(name, ...) using ::name;
PORT_SYSCALLS(PORT_USING)
#undef PORT_USING
} // namespace sys

#endif
