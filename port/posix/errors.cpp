// Win32 error numbers on POSIX: GetLastError/SetLastError and the one map from
// errno to the numbers the programs print. One flat switch with a default,
// so a reader sees every translation at once.
#include "port/owncodes.h"
#include "port/posix/handle.h"
#include "port/posix/syscalls.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

namespace {

thread_local DWORD lasterror = 0;

// Every errno is below this (Linux's MAX_ERRNO): a number beyond it is not ours.
constexpr uint32_t errnolimit = 4096;

// strerror_r comes in two kinds: the GNU one returns the text, the XSI one
// fills the buffer and returns 0.
[[maybe_unused]] const char *strerrortext(char *result, char *) {
    return result;
}
[[maybe_unused]] const char *strerrortext(int result, char *buffer) {
    return result == 0 ? buffer : nullptr;
}

// Does the folder part of `path` exist? Decides between "File not found"
// and "Path not found" for ENOENT, as Windows does.
bool parentexists(const char *path) {
    const char *slash = strrchr(path, '/');
    if (slash == nullptr) return true; // the current folder
    size_t len = (size_t)(slash - path);
    if (len == 0) return true;        // the root
    char parent[4096];
    if (len >= sizeof parent) return false;
    memcpy(parent, path, len);
    parent[len] = 0;
    struct stat st;
    return sys::stat(parent, &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

DWORD win32error(int err, const char *path) {
    switch (err) {
    case 0: return ERROR_SUCCESS;
    case ENOENT:
        if (path != nullptr && (path[0] == 0 || !parentexists(path))) return ERROR_PATH_NOT_FOUND;
        return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EISDIR: return ERROR_ACCESS_DENIED;
    case EMFILE:
    case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case EROFS: return ERROR_WRITE_PROTECT;
    case EEXIST: return ERROR_FILE_EXISTS;
    case ENOSPC: return ERROR_DISK_FULL;
    case EBUSY: return ERROR_BUSY;
    case EBADF: return ERROR_INVALID_HANDLE;
    case EINVAL: return ERROR_INVALID_PARAMETER;
    // Anything else stays recognisable: the customer bit of a Win32 error
    // number plus errno (port/owncodes.h), with a text of its own.
    default: return owncodebase + (DWORD)err;
    }
}

bool owncodetext(uint32_t code, char *text, unsigned size) {
    if (code <= owncodebase || code - owncodebase >= errnolimit) return false;
    if (size == 0) return true;
    int err = (int)(code - owncodebase);
    char system[100];
    const char *said = strerrortext(strerror_r(err, system, sizeof system), system);
    if (said == nullptr || said[0] == 0) said = "Error";
    snprintf(text, size, "%s (errno %d)", said, err);
    return true;
}

void seterrno(const char *path) { lasterror = win32error(errno, path); }

DWORD GetLastError(void) { return lasterror; }

void SetLastError(DWORD code) { lasterror = code; }
