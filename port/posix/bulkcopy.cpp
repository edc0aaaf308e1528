// Bulk copies on POSIX: copy_file_range(2), which copies inside the kernel,
// by reference where the file system can (Btrfs, XFS, NFS), else through the
// page cache without the program's buffer.
//
// Quirks handled here, each where it happens:
//   - copy_file_range refuses a target opened for appending (EBADF). The
//     layer never opens with O_APPEND: the caller sets the target's file
//     pointer to its end, and the copy writes at the pointer and advances it.
//   - It refuses pipes and devices (EINVAL) and a pair on two file systems
//     (EXDEV), may be missing (ENOSYS) or refused by a file system
//     (EOPNOTSUPP). These, and every failure, are one answer: not here. The
//     caller's ReadFile and WriteFile go on from the pointers and meet the
//     failure, if it is one, as the program knows to report it.
//   - Kernels before 5.12 copied 0 bytes, as at the end, from files that say
//     they are empty but are not (procfs, sysfs): a 0 is never taken as the
//     end of the source; the caller's ReadFile finds the end.
#include "port/bulkcopy.h"
#include "port/posix/handle.h"
#include "port/posix/syscalls.h"

namespace {

// One step of the kernel's: large, so that a file goes in a few calls, and
// within what the kernel moves at once (a little under 2 GB).
constexpr size_t bulkstep = (size_t)1 << 30;

} // namespace

BOOL bulkcopy(HANDLE target, HANDLE source, LPDWORD copied) {
    *copied = 0;
    int in, out;
    DWORD inaccess, outaccess;
    if (!fileof(source, &in, &inaccess) || !fileof(target, &out, &outaccess)) return FALSE;
    if (!(inaccess & GENERIC_READ) || !(outaccess & GENERIC_WRITE)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    ssize_t n =
        uninterrupted([&] { return sys::copy_file_range(in, nullptr, out, nullptr, bulkstep, 0); });
    if (n < 0) {
        seterrno();
        return FALSE;
    }
    *copied = (DWORD)n;
    return n > 0;
}
