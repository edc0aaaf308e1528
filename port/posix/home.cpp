// The user's own places on POSIX: the home folder from the password database,
// and the suite's private state folder with its files.
//
// Quirks handled here, each where it happens:
//   - $XDG_STATE_HOME must be absolute; a relative one is ignored, as the XDG
//     rules ask, rather than taken against whatever the current folder is.
//   - A private folder is no use inside one that somebody else may change:
//     they could move ours away and put theirs in its place between our
//     check and our open. Every folder on the way is checked.
#include "port/home.h"

#include "port/posix/handle.h"
#include "port/posix/syscalls.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr char suitefolder[] = "kestrelsuite";

// Makes every missing folder of the absolute `path`, each with mode 0700.
bool makefolders(char *path) {
    for (char *at = path + 1;; at++) {
        if (*at != '/' && *at != 0) continue;
        char was = *at;
        *at = 0;
        bool made = sys::mkdir(path, 0700) == 0 || errno == EEXIST;
        *at = was;
        if (!made) return false;
        if (was == 0) return true;
    }
}

// May nobody but the user (and root) change the entries of this folder? It
// belongs to one of them, and nobody else may write to it, unless it is
// sticky (as /tmp): then nobody else may move or remove what is ours.
bool keptfolder(const char *path, uid_t user) {
    struct stat st;
    if (sys::stat(path, &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    if (st.st_uid != user && st.st_uid != 0) return false;
    return (st.st_mode & (S_IWGRP | S_IWOTH)) == 0 || (st.st_mode & S_ISVTX) != 0;
}

// keptfolder for every folder that holds `path`, up to the root.
bool keptway(const char *path, uid_t user) {
    char way[4096];
    size_t length = strlen(path);
    if (length >= sizeof way) return false;
    memcpy(way, path, length + 1);
    for (;;) {
        char *slash = strrchr(way, '/');
        if (slash == nullptr) return false;
        if (slash == way) return keptfolder("/", user);
        *slash = 0;
        if (slash[-1] != '/' && !keptfolder(way, user)) return false;
    }
}

} // namespace

bool homefolder(char *path, unsigned size) {
    // getpwuid_r with a buffer of our own: the static getpwuid result could be
    // overwritten by any other lookup.
    char scratch[4096];
    struct passwd entry;
    struct passwd *found = nullptr;
    if (getpwuid_r(getuid(), &entry, scratch, sizeof scratch, &found) != 0 || found == nullptr)
        return false;
    const char *home = found->pw_dir;
    if (home == nullptr || home[0] == 0) return false;
    size_t len = strlen(home);
    if (len >= size) return false;
    memcpy(path, home, len + 1);
    return true;
}

bool statefolder(char *path, unsigned size) {
    const char *statehome = getenv("XDG_STATE_HOME");
    int length;
    if (statehome != nullptr && statehome[0] == '/') {
        length = snprintf(path, size, "%s/%s", statehome, suitefolder);
    } else {
        char home[4096];
        if (!homefolder(home, sizeof home) || home[0] != '/') return false;
        length = snprintf(path, size, "%s/.local/state/%s", home, suitefolder);
    }
    if (length < 0 || (unsigned)length >= size) return false;
    if (!makefolders(path)) return false;

    const uid_t user = geteuid();
    int fd = uninterrupted([&] { return sys::open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC); });
    if (fd < 0) return false;
    struct stat st;
    bool own = sys::fstat(fd, &st) == 0 && st.st_uid == user &&
               ((st.st_mode & 07777) == 0700 || sys::fchmod(fd, 0700) == 0);
    sys::close(fd);
    return own && keptway(path, user);
}

bool privatefile(HANDLE file) {
    int fd;
    DWORD access;
    if (!fileof(file, &fd, &access)) return false;
    struct stat st;
    if (sys::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid()) return false;
    return (st.st_mode & 07777) == 0600 || sys::fchmod(fd, 0600) == 0;
}
