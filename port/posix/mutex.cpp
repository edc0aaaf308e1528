// Named mutexes on POSIX.
//
// Map of this file:
//   lock files            one file per mutex name: in the user's private
//                         state folder for the user's own names, in /tmp,
//                         the one folder every user can reach, for Global\ ones
//   CreateMutexA          opens (creating) the lock file
//   WaitForSingleObject   takes the file's flock, with a time-out; tells an
//                         abandoned mutex by a marker byte
//   ReleaseMutex          clears the marker and drops the flock
//
// Quirks handled here, each where it happens:
//   - flock(2) has no time-out: the wait tries without blocking and naps
//     between tries, never longer than the time left.
//   - flock(2) belongs to the open file description, and a second flock
//     through it succeeds: ownership is kept in the handle, whose owner may
//     not wait for it again (no recursion).
//   - The kernel drops a dead holder's flock, which gives Windows' rule that
//     a mutex whose owner ends passes to the next waiter, "abandoned".
//   - A backslash in a name ends a namespace on Windows: a name without one
//     lives in "Local\", the session's own, and "Global\" is the machine's.
//     Here a user's sessions are one: "Local\" and bare names are the
//     user's own, beyond the reach of other users; "Global\" names are
//     machine-wide. Any other backslash fails as a path not found.
//   - Two handles of one name in one process are two owners here, not one
//     recursive owner as on Windows; CloseHandle of an owned mutex abandons
//     it at once rather than when the owning thread ends.
//   - Only what logonx asks: a named mutex, opened without ownership, taken
//     and released by the one thread of the program. An unnamed mutex,
//     initial ownership and a second wait of the owner are refused (50)
//     rather than half done.
#include "port/home.h"
#include "port/posix/handle.h"
#include "port/posix/syscalls.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct portmutex : portobject {
    int fd;
    bool owned = false; // the flock is held through this handle
};

// Byte 0 of the lock file is 1 while an owner holds it. The kernel releases
// the flock of a process that dies, but the byte stays: the next owner finds
// it set and knows the mutex was abandoned.
constexpr off_t markeroffset = 0;

// Whether the last owner ended without a release; a byte that cannot be read
// counts as released.
bool markerset(int fd) {
    unsigned char marker = 0;
    return uninterrupted([&] { return sys::pread(fd, &marker, 1, markeroffset); }) == 1 &&
           marker == 1;
}

bool setmarker(int fd, unsigned char value) {
    return uninterrupted([&] { return sys::pwrite(fd, &value, 1, markeroffset); }) == 1;
}

// The lock files, "FOLDER/.win32mutex-NAME". Characters that a file name
// cannot hold, or that would read ambiguously, are written as %XX. The
// machine-wide folder is fixed, not $TMPDIR: every process of the machine
// must find the same file.
constexpr char globalfolder[] = "/tmp";
constexpr char lockprefix[] = ".win32mutex-";

bool lockpath(const char *folder, const char *name, char *path, size_t size) {
    size_t at = (size_t)snprintf(path, size, "%s/%s", folder, lockprefix);
    if (at >= size) return false;
    const size_t namestart = strlen(folder) + 1;
    for (const unsigned char *p = (const unsigned char *)name; *p != 0; p++) {
        bool plain = (*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z') ||
                     (*p >= '0' && *p <= '9') || *p == '_' || *p == '-' || *p == '.';
        size_t need = plain ? 1 : 3;
        // The file name itself holds at most NAME_MAX (255) bytes.
        if (at + need >= size || at + need - namestart > 255) return false;
        if (plain) {
            path[at++] = (char)*p;
        } else {
            static const char hex[] = "0123456789ABCDEF";
            path[at++] = '%';
            path[at++] = hex[*p >> 4];
            path[at++] = hex[*p & 15];
        }
    }
    path[at] = 0;
    return true;
}

BOOL closemutex(portobject *object) {
    portmutex *m = static_cast<portmutex *>(object);
    // An owner that closes without releasing leaves the marker set: the next
    // owner takes the mutex as abandoned, as after a dead owner.
    int rc = sys::close(m->fd);
    int err = errno;
    deleteobject(m);
    if (rc != 0 && err != EINTR) {
        SetLastError(win32error(err));
        return FALSE;
    }
    return TRUE;
}

portmutex *mutexhandle(HANDLE h) {
    return static_cast<portmutex *>(objectof(h, closemutex));
}

// Opens the lock file, creating it with `mode` whatever the creator's umask:
// readable and writable by every user for a machine-wide mutex, by its user
// alone otherwise. Never through a symbolic link, and only a regular file.
int openlock(const char *path, mode_t mode) {
    for (;;) {
        int fd = uninterrupted([&] {
            return sys::open(path, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        });
        if (fd >= 0) {
            sys::fchmod(fd, mode);
            return fd;
        }
        if (errno != EEXIST) return -1;
        // Without O_CREAT: a sticky folder may refuse O_CREAT on another
        // user's file (protected_regular) even when it exists.
        fd = uninterrupted([&] { return sys::open(path, O_RDWR | O_NOFOLLOW | O_CLOEXEC); });
        if (fd >= 0) return fd;
        if (errno != ENOENT) return -1;
        // Removed between the two opens: create again.
    }
}

enum class took { owned, timedout, failed };

// Tries for the flock until the deadline; `forever` ignores it.
took takeflock(int fd, std::chrono::steady_clock::time_point deadline, bool forever) {
    long napns = 100000; // 0.1 ms, doubled up to 2 ms
    for (;;) {
        if (sys::flock(fd, LOCK_EX | LOCK_NB) == 0) return took::owned;
        if (errno == EINTR) continue;
        if (errno != EWOULDBLOCK) return took::failed;
        auto now = std::chrono::steady_clock::now();
        if (!forever && now >= deadline) return took::timedout;
        long ns = napns;
        if (!forever) {
            auto left =
                std::chrono::duration_cast<std::chrono::nanoseconds>(deadline - now).count();
            if (left < ns) ns = (long)left;
        }
        struct timespec nap = {0, ns};
        sys::nanosleep(&nap, nullptr);
        if (napns < 2000000) napns *= 2;
    }
}

} // namespace

// The security attributes are not used: every user may open every mutex of
// the Global\ namespace, and only its user any other.
HANDLE CreateMutexA(LPSECURITY_ATTRIBUTES, BOOL initialowner, LPCSTR name) {
    if (initialowner || name == nullptr || name[0] == 0) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return nullptr;
    }
    bool global = strncmp(name, "Global\\", 7) == 0;
    if (global)
        name += 7;
    else if (strncmp(name, "Local\\", 6) == 0)
        name += 6;
    if (strchr(name, '\\') != nullptr) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return nullptr;
    }
    char folder[4096];
    if (global)
        snprintf(folder, sizeof folder, "%s", globalfolder);
    else if (!statefolder(folder, sizeof folder)) {
        SetLastError(ERROR_PATH_NOT_FOUND); // the user has no private folder
        return nullptr;
    }
    char path[sizeof folder + 300];
    if (!lockpath(folder, name, path, sizeof path)) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return nullptr;
    }
    int fd = openlock(path, global ? 0666 : 0600);
    if (fd < 0) {
        // A link or other object under the name: Windows answers a name
        // taken by an object of another kind with "invalid handle".
        if (errno == ELOOP)
            SetLastError(ERROR_INVALID_HANDLE);
        else
            seterrno(path);
        return nullptr;
    }
    struct stat st;
    if (sys::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        sys::close(fd);
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    portmutex *m = newobject<portmutex>(closemutex);
    if (m == nullptr) {
        sys::close(fd);
        return nullptr;
    }
    m->fd = fd;
    SetLastError(ERROR_SUCCESS);
    return m;
}

DWORD WaitForSingleObject(HANDLE object, DWORD milliseconds) {
    portmutex *m = mutexhandle(object);
    if (m == nullptr) return WAIT_FAILED;
    if (m->owned) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return WAIT_FAILED;
    }
    const bool forever = milliseconds == INFINITE;
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(forever ? 0 : milliseconds);
    took result = takeflock(m->fd, deadline, forever);
    if (result == took::timedout) return WAIT_TIMEOUT;
    if (result == took::failed) {
        seterrno();
        return WAIT_FAILED;
    }
    bool abandoned = markerset(m->fd);
    if (!setmarker(m->fd, 1)) {
        // Without the marker nobody could tell our death from a release.
        int err = errno;
        sys::flock(m->fd, LOCK_UN);
        SetLastError(win32error(err));
        return WAIT_FAILED;
    }
    m->owned = true;
    return abandoned ? WAIT_ABANDONED : WAIT_OBJECT_0;
}

BOOL ReleaseMutex(HANDLE object) {
    portmutex *m = mutexhandle(object);
    if (m == nullptr) return FALSE;
    if (!m->owned) {
        SetLastError(ERROR_NOT_OWNER);
        return FALSE;
    }
    // Marker first: once the flock is gone another owner may already write
    // it. The byte exists since the wait wrote it, so this write cannot run
    // out of space; should it fail all the same, the next owner merely takes
    // the mutex as abandoned, which is still ownership.
    setmarker(m->fd, 0);
    sys::flock(m->fd, LOCK_UN);
    m->owned = false;
    return TRUE;
}
