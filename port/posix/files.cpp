// Win32 files on POSIX.
//
// Map of this file:
//   share modes      Windows' sharing rule between opens, kept with
//                    open-file-description locks
//   CreateFileA      dispositions, folders, devices, the share check
//   ReadFile, WriteFile, SetFilePointer, GetFileSize, GetFileType
//   (the list of open handles and CloseHandle: handles.cpp)
//
// Quirks handled here, each where it happens:
//   - open(2) of a folder for reading succeeds; CreateFileA must fail with 5.
//   - open(2) of a FIFO blocks until a peer comes; we open without blocking,
//     so that opening one to check it is there takes nobody's writer, and the
//     descriptor blocks again after, but for a regular file, where Linux
//     ignores the flag. A FIFO's read then waits for the writer as cat's does
//     (poll reports neither data nor hang-up on a FIFO that has not seen a
//     writer yet); reading at once would find no writer and take that for
//     the end.
//   - SetFilePointer/GetFileSize return 0xFFFFFFFF for a valid value too;
//     callers tell failure by GetLastError, so success with that value sets
//     it to 0. Any other successful result leaves it alone, as on Windows.
//   - A failed SetFilePointer leaves the pointer alone: the end of the file
//     is taken from fstat, not from an lseek that would move there.
//   - FILE_FLAG_OPEN_REPARSE_POINT stands for "do not follow a symbolic link":
//     Windows would open the link itself; POSIX cannot, so the open fails.
#include "port/posix/handle.h"
#include "port/posix/syscalls.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct portfile : portobject {
    int fd;
    DWORD access;  // GENERIC_READ / GENERIC_WRITE as asked, not as opened
    // GetFileType's answer: what was opened stays what it is. A disk file's
    // reads are filled to the count asked; a pipe's first wait for data or
    // the end.
    DWORD type;
};

DWORD filetype(mode_t mode) {
    if (S_ISREG(mode)) return FILE_TYPE_DISK;
    if (S_ISCHR(mode)) return FILE_TYPE_CHAR;
    if (S_ISFIFO(mode) || S_ISSOCK(mode)) return FILE_TYPE_PIPE;
    return FILE_TYPE_UNKNOWN;
}

// ---- share modes ------------------------------------------------------------
//
// Windows refuses an open (32) when, against an open that stands, one of the
// two reads and the other does not share reading, or one writes and the other
// does not share writing. So there are two channels, reading and writing, and
// in each two roles: using (reading, writing) and denying (not sharing it). An
// open conflicts with another when in some channel one uses and the other
// denies; users never conflict with users, nor deniers with deniers.
//
// Each channel is a region of bytes far beyond any file's data, where an open
// holds open-file-description locks: they belong to the open, not to the
// process, so two opens in one process see each other, and closing the
// descriptor releases them.
//   reading: a reader holds a read lock on the whole region, a denier a
//            write lock on one byte of the region of its own (its slot), one
//            that does both a write lock on the whole region;
//   writing: a writer holds a write lock on its slot, a denier a read lock on
//            the whole region, one that does both a write lock on the whole
//            region.
// Slots never meet, and read locks never conflict with read locks, so users
// pass users and deniers pass deniers; a whole-region read lock overlaps every
// slot, and a whole-region write lock conflicts with everything in its region.
// Two opens' locks conflict exactly when the opens do. A write lock needs a
// descriptor open for writing and a read lock one open for reading: the roles
// are placed so that the write locks fall to opens that write (a denier of
// reading that does not read must write), but for one: an open that only
// reads and denies reading, which gets a descriptor for reading and writing
// when the user may write the file (see CreateFileA).
//
// Check and take are one F_OFD_SETLK per lock, atomic in the kernel, and no
// call waits: a lock refused because of a lock of ours is a sharing violation.
// An open asks one lock, over both regions when its two are alike and
// touch (most opens), or two, the reading lock always first.
//   - Two conflicting opens never both stand: they conflict in one channel at
//     least, and of their two locks there the one asked second is refused,
//     as the other is held until its open is closed or refused.
//   - Racing opens, with nothing else holding the file: one at least stands.
//     An open between its two locks holds a lock in the reading region only,
//     so a lock that reaches into the writing region is refused only by an
//     open that stands. The first lock asked is granted; its open stands by
//     it, or goes on to its writing lock, granted unless another stands.
//     With the first rule: of N racing exclusive opens exactly one stands.
//   - Unlike Windows, which checks an open whole: in a race of three or more,
//     an open with two locks can refuse another with its reading lock and be
//     refused itself a moment later by a third.
//
// Other programs' locks never make an open wait or fail. A refused lock is
// ours only when F_OFD_GETLK shows an open-file-description lock (l_pid -1)
// that lies wholly in our regions; a classic lock shows its owner's pid, and a
// whole-file lock (lockf, fcntl, flock on NFS, an NFS server's) lies over far
// more. Such a lock means the open goes on without that lock of its own, and
// unchecked by it: it may hide ours (F_OFD_GETLK reports one conflicting
// lock), and nothing can be taken under another program's write lock. A file
// system that cannot hold locks at all (ENOLCK, EOPNOTSUPP) gets no share
// checks, as devices and pipes.
constexpr off_t regionsize = (off_t)1 << 42;
constexpr off_t readingregion = (off_t)0x7FFFF00000000000LL;
// A byte apart: a slot never touches the other region, so one open's locks in
// the two regions never merge into one the checks below would misread.
constexpr off_t writingregion = readingregion + regionsize + 1;
constexpr off_t sharesend = writingregion + regionsize;

struct sharelock {
    short type;  // F_RDLCK or F_WRLCK
    off_t start; // a region, or both from the first
    off_t len;   // the bytes locked; 0 for a slot of our own in the region
};

// A byte of the region no other open of ours holds, as far as we know: the
// process id apart from every other process's, a count apart within it. A
// collision (another process with this id in another pid namespace, or a
// million opens still standing) only costs another try.
off_t nextslot() {
    static std::atomic<uint32_t> count{0};
    uint64_t slot = (uint64_t)getpid() << 20 | (count++ & 0xFFFFF);
    return (off_t)(slot % (uint64_t)regionsize);
}

bool ourlock(const struct flock &fl) {
    return fl.l_pid == -1 && fl.l_len > 0 && fl.l_start >= readingregion &&
           fl.l_start + fl.l_len <= sharesend;
}

enum class shared { granted, refused, foreign, nolocks, failed };

// Asks one lock without waiting, and tells whose lock refused it.
shared asklock(int fd, const sharelock &lock) {
    // Tried again only when the lock in the way went meanwhile, or was
    // another open's slot: a hundred times is beyond any real run.
    for (int tries = 0; tries < 100; tries++) {
        struct flock fl = {};
        fl.l_type = lock.type;
        fl.l_whence = SEEK_SET;
        fl.l_start = lock.len != 0 ? lock.start : lock.start + nextslot();
        fl.l_len = lock.len != 0 ? lock.len : 1;
        off_t slot = fl.l_start;
        if (sys::fcntl(fd, F_OFD_SETLK, &fl) == 0) return shared::granted;
        if ((errno == EAGAIN || errno == EACCES) && sys::fcntl(fd, F_OFD_GETLK, &fl) == 0) {
            if (fl.l_type == F_UNLCK) continue; // released meanwhile
            if (!ourlock(fl)) return shared::foreign;
            if (lock.len == 0 && fl.l_start == slot && fl.l_len == 1) continue; // another's slot
            return shared::refused;
        }
        if (errno == EINTR) continue;
        return errno == ENOLCK || errno == EOPNOTSUPP ? shared::nolocks : shared::failed;
    }
    return shared::refused;
}

// Is a lock of ours over the range, that a lock of this type would meet?
// For the open that cannot hold its own lock there.
shared standing(int fd, const sharelock &lock) {
    struct flock fl = {};
    fl.l_type = lock.type;
    fl.l_whence = SEEK_SET;
    fl.l_start = lock.start;
    fl.l_len = lock.len;
    if (sys::fcntl(fd, F_OFD_GETLK, &fl) != 0)
        return errno == ENOLCK || errno == EOPNOTSUPP ? shared::nolocks : shared::failed;
    if (fl.l_type == F_UNLCK) return shared::granted;
    return ourlock(fl) ? shared::refused : shared::foreign;
}

// Checks the new open against the others and takes its locks. `canwrite`:
// the descriptor is open for writing. Returns refused for a sharing
// violation, failed with errno set when a lock call failed.
shared sharecheck(int fd, DWORD access, DWORD sharemode, bool canwrite) {
    bool reads = (access & GENERIC_READ) != 0;
    bool writes = (access & GENERIC_WRITE) != 0;
    bool deniesread = (sharemode & FILE_SHARE_READ) == 0;
    bool denieswrite = (sharemode & FILE_SHARE_WRITE) == 0;
    // An open without data access neither conflicts nor is conflicted with.
    if (!reads && !writes) return shared::granted;

    sharelock locks[2];
    int count = 0;
    if (reads && deniesread && !canwrite) {
        // Checked against the readers and deniers that stand, it holds a
        // reader's lock: later readers are not kept out.
        shared found = standing(fd, {F_WRLCK, readingregion, regionsize});
        if (found == shared::nolocks) return shared::granted;
        if (found == shared::refused || found == shared::failed) return found;
        locks[count++] = {F_RDLCK, readingregion, regionsize};
    } else if (reads || deniesread) {
        locks[count++] = {short(deniesread ? F_WRLCK : F_RDLCK), readingregion,
                          reads ? regionsize : 0};
    }
    if (writes || denieswrite) {
        sharelock lock = {short(writes ? F_WRLCK : F_RDLCK), writingregion,
                          denieswrite ? regionsize : 0};
        if (count == 1 && locks[0].len != 0 && lock.len != 0 && locks[0].type == lock.type)
            locks[0].len = sharesend - readingregion; // both whole regions alike: one lock
        else
            locks[count++] = lock;
    }
    for (int i = 0; i < count; i++) {
        shared result = asklock(fd, locks[i]);
        // Another program's lock: on without this one. No locks at all: on
        // without share checks.
        if (result == shared::nolocks) return shared::granted;
        if (result == shared::refused || result == shared::failed) return result;
    }
    return shared::granted;
}

BOOL closefile(portobject *object) {
    portfile *file = static_cast<portfile *>(object);
    int rc = sys::close(file->fd);
    int err = errno;
    deleteobject(file);
    if (rc != 0 && err != EINTR) {
        SetLastError(win32error(err));
        return FALSE;
    }
    return TRUE;
}

portfile *filehandle(HANDLE h) { return static_cast<portfile *>(objectof(h, closefile)); }

int openflags(DWORD access) {
    return (access & GENERIC_WRITE) ? O_RDWR : O_RDONLY;
}

// open(2) can wait (for a network file system, a device) and a signal then
// ends it with EINTR; CreateFileA is never interrupted.
int openfile(const char *name, int flags, mode_t mode = 0) {
    return uninterrupted([&] { return sys::open(name, flags, mode); });
}

// The flags of every open(2) of a name, besides access and creation.
int baseflags(DWORD attributes) {
    int base = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    // A link in the last component then fails with ELOOP, on every disposition.
    if (attributes & FILE_FLAG_OPEN_REPARSE_POINT) base |= O_NOFOLLOW;
    return base;
}

// open(2) for one disposition; sets `existed` where Windows reports it.
int openfor(const char *name, DWORD access, DWORD disposition, DWORD attributes, bool &existed) {
    int base = baseflags(attributes);
    existed = false;
    for (;;) {
        int flags = openflags(access) | base;
        int fd;
        switch (disposition) {
        case CREATE_NEW: return openfile(name, flags | O_CREAT | O_EXCL, 0666);
        case OPEN_EXISTING: fd = openfile(name, flags);
            // Write-only access to a file we may not read: its share locks
            // are write locks.
            if (fd < 0 && errno == EACCES && !(access & GENERIC_READ))
                fd = openfile(name, O_WRONLY | base);
            return fd;
        case CREATE_ALWAYS:
        case OPEN_ALWAYS:
            fd = openfile(name, flags | O_CREAT | O_EXCL, 0666);
            if (fd >= 0 || errno != EEXIST) return fd;
            fd = openfile(name, flags);
            if (fd < 0 && errno == EACCES && !(access & GENERIC_READ))
                fd = openfile(name, O_WRONLY | base);
            if (fd >= 0) {
                existed = true;
                return fd;
            }
            if (errno != ENOENT) return fd;
            continue; // removed between the two opens: create again
        default: errno = EINVAL; return -1;
        }
    }
}

} // namespace

HANDLE CreateFileA(LPCSTR name, DWORD access, DWORD sharemode, LPSECURITY_ATTRIBUTES, DWORD disposition,
                   DWORD attributes, HANDLE) {
    if (name == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    if (name[0] == 0) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    bool existed = false;
    int fd = openfor(name, access, disposition, attributes, existed);
    if (fd < 0) {
        seterrno(name);
        return INVALID_HANDLE_VALUE;
    }
    struct stat st;
    if (sys::fstat(fd, &st) != 0) {
        seterrno(name);
        sys::close(fd);
        return INVALID_HANDLE_VALUE;
    }
    if (S_ISDIR(st.st_mode)) {
        sys::close(fd);
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    bool regular = S_ISREG(st.st_mode);
    if (!regular) {
        // Blocking from here on, as a Windows handle reads and writes. A
        // regular file keeps O_NONBLOCK, which Linux ignores there: a call
        // saved on every open of a file.
        sys::fcntl(fd, F_SETFL, sys::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    } else {
        // A write access opens for writing (openfor); an open that only reads
        // and denies reading needs that too for its share lock: the same
        // file again, when the user may write it.
        bool canwrite = (access & GENERIC_WRITE) != 0;
        if (!canwrite && (access & GENERIC_READ) && !(sharemode & FILE_SHARE_READ)) {
            int rw = openfile(name, O_RDWR | baseflags(attributes));
            struct stat again;
            if (rw >= 0 && sys::fstat(rw, &again) == 0 && again.st_dev == st.st_dev &&
                again.st_ino == st.st_ino) {
                sys::close(fd);
                fd = rw;
                canwrite = true;
            } else if (rw >= 0) {
                sys::close(rw);
            }
        }
        shared result = sharecheck(fd, access, sharemode, canwrite);
        if (result != shared::granted) {
            if (result == shared::refused)
                SetLastError(ERROR_SHARING_VIOLATION);
            else
                seterrno();
            sys::close(fd);
            return INVALID_HANDLE_VALUE;
        }
    }
    // Replace only after the share check: a refused open leaves the file whole.
    if (disposition == CREATE_ALWAYS && existed && regular &&
        uninterrupted([&] { return sys::ftruncate(fd, 0); }) != 0) {
        seterrno(name);
        sys::close(fd);
        return INVALID_HANDLE_VALUE;
    }
    portfile *file = newobject<portfile>(closefile);
    if (file == nullptr) {
        sys::close(fd);
        return INVALID_HANDLE_VALUE;
    }
    file->fd = fd;
    file->access = access;
    file->type = filetype(st.st_mode);
    // Windows reports an existing file on these dispositions through the
    // last error of a successful call.
    SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return file;
}

BOOL ReadFile(HANDLE h, LPVOID buffer, DWORD toread, LPDWORD read, LPOVERLAPPED) {
    if (read != nullptr) *read = 0;
    portfile *file = filehandle(h);
    if (file == nullptr) return FALSE;
    if (!(file->access & GENERIC_READ)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    // A file gives the whole count up to its end; a device or pipe gives what
    // it has, as Windows does.
    char *at = static_cast<char *>(buffer);
    DWORD done = 0;
    while (done < toread) {
        size_t want = toread - done;
        if (want > (size_t)SSIZE_MAX) want = SSIZE_MAX;
        struct pollfd ready = {file->fd, POLLIN, 0};
        ssize_t n = file->type == FILE_TYPE_PIPE ? sys::poll(&ready, 1, -1) : 0;
        if (n >= 0) n = sys::read(file->fd, at + done, want);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (read != nullptr) *read = done;
            seterrno();
            return FALSE;
        }
        if (n == 0) break;
        done += (DWORD)n;
        if (file->type != FILE_TYPE_DISK) break;
    }
    if (read != nullptr) *read = done;
    return TRUE;
}

BOOL WriteFile(HANDLE h, LPCVOID buffer, DWORD towrite, LPDWORD written, LPOVERLAPPED) {
    if (written != nullptr) *written = 0;
    portfile *file = filehandle(h);
    if (file == nullptr) return FALSE;
    if (!(file->access & GENERIC_WRITE)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    const char *at = static_cast<const char *>(buffer);
    DWORD done = 0;
    while (done < towrite) {
        size_t want = towrite - done;
        if (want > (size_t)SSIZE_MAX) want = SSIZE_MAX;
        ssize_t n = sys::write(file->fd, at + done, want);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (written != nullptr) *written = done;
            seterrno();
            return FALSE;
        }
        done += (DWORD)n;
    }
    if (written != nullptr) *written = done;
    return TRUE;
}

DWORD SetFilePointer(HANDLE h, LONG distance, PLONG distancehigh, DWORD method) {
    portfile *file = filehandle(h);
    if (file == nullptr) return INVALID_SET_FILE_POINTER;
    // With a high word the distance is one signed 64-bit value; without, the
    // low word alone is signed.
    int64_t move = distancehigh != nullptr
                       ? (int64_t)(((uint64_t)(uint32_t)*distancehigh << 32) | (uint32_t)distance)
                       : (int64_t)distance;
    int whence = method == FILE_BEGIN ? SEEK_SET : method == FILE_CURRENT ? SEEK_CUR
                 : method == FILE_END ? SEEK_END : -1;
    if (whence < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_SET_FILE_POINTER;
    }
    // The base is looked up without moving: a call that fails leaves the
    // pointer where it was, as on Windows (lseek to the end would move it).
    off_t from = 0;
    if (whence == SEEK_CUR) {
        from = sys::lseek(file->fd, 0, SEEK_CUR);
    } else if (whence == SEEK_END) {
        struct stat st;
        from = sys::fstat(file->fd, &st) == 0 ? st.st_size : -1;
    }
    if (from < 0) {
        seterrno();
        return INVALID_SET_FILE_POINTER;
    }
    if (move > 0 && from > INT64_MAX - move) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_SET_FILE_POINTER;
    }
    int64_t target = from + move;
    if (target < 0) {
        SetLastError(ERROR_NEGATIVE_SEEK);
        return INVALID_SET_FILE_POINTER;
    }
    // Without a high word a position past 4 GB cannot be told back.
    if (distancehigh == nullptr && target > (int64_t)0xFFFFFFFF) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_SET_FILE_POINTER;
    }
    if (sys::lseek(file->fd, (off_t)target, SEEK_SET) < 0) {
        seterrno();
        return INVALID_SET_FILE_POINTER;
    }
    if (distancehigh != nullptr) *distancehigh = (LONG)(uint32_t)((uint64_t)target >> 32);
    if ((DWORD)(uint64_t)target == INVALID_SET_FILE_POINTER) SetLastError(ERROR_SUCCESS);
    return (DWORD)(uint64_t)target;
}

DWORD GetFileSize(HANDLE h, LPDWORD sizehigh) {
    portfile *file = filehandle(h);
    if (file == nullptr) return INVALID_FILE_SIZE;
    struct stat st;
    if (sys::fstat(file->fd, &st) != 0) {
        seterrno();
        return INVALID_FILE_SIZE;
    }
    uint64_t size = S_ISREG(st.st_mode) ? (uint64_t)st.st_size : 0;
    if (sizehigh != nullptr) *sizehigh = (DWORD)(size >> 32);
    if ((DWORD)size == INVALID_FILE_SIZE) SetLastError(ERROR_SUCCESS);
    return (DWORD)size;
}

bool fileof(HANDLE h, int *fd, DWORD *access) {
    portfile *file = filehandle(h);
    if (file == nullptr) return false;
    *fd = file->fd;
    *access = file->access;
    return true;
}

// Regular files are disks, as on Windows; terminals and other character
// devices are characters; FIFOs and sockets are pipes. Anything else (a block
// device) has no Windows counterpart that a program could rely on.
DWORD GetFileType(HANDLE h) {
    portfile *file = filehandle(h);
    if (file == nullptr) return FILE_TYPE_UNKNOWN;
    SetLastError(ERROR_SUCCESS);
    return file->type;
}
