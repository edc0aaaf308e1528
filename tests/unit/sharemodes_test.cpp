// Share modes of the POSIX layer where files really are: on every file
// system this machine can mount (tmpfs, ext4 and xfs on a loop image,
// overlayfs, NFS over loopback), between processes, in a race, and beside
// other programs' locks, which must never make an open wait or fail.
// Mounting needs root and the kernel's support: a file system that cannot be
// had here is skipped with the reason.
#include "port/win32.h"
#include "tests/support/run.h"
#include "tests/support/sharerule.h"
#include "tests/support/tempdir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <poll.h>
#include <string>
#include <sched.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr DWORD R = GENERIC_READ, W = GENERIC_WRITE, RW = R | W;
constexpr DWORD SR = FILE_SHARE_READ, SW = FILE_SHARE_WRITE, SRW = SR | SW;

struct mode {
    DWORD access, share;
};

// Every open with data access.
std::vector<mode> allmodes() {
    std::vector<mode> modes;
    for (DWORD access : {R, W, RW})
        for (DWORD share : {0u, SR, SW, SRW})
            modes.push_back({access, share});
    return modes;
}

std::string text(const mode &m) {
    std::string s = m.access == R ? "r" : m.access == W ? "w" : "rw";
    s += "/";
    s += m.share == 0 ? "-" : m.share == SR ? "r" : m.share == SW ? "w" : "rw";
    return s;
}

// 'y' when the open stands, 'n' when refused with 32, 'e' for another error.
char openanswer(const std::string &path, const mode &m, HANDLE *handle = nullptr) {
    HANDLE h = CreateFileA(path.c_str(), m.access, m.share, nullptr, OPEN_EXISTING, 0, nullptr);
    if (handle != nullptr) *handle = h;
    if (h != INVALID_HANDLE_VALUE) return 'y';
    return GetLastError() == ERROR_SHARING_VIOLATION ? 'n' : 'e';
}

// In a child: closes every descriptor from 3 on but those kept, so that no
// child holds a pipe end that another child waits on.
void closeothers(std::initializer_list<int> keep) {
    std::vector<int> others;
    if (DIR *d = opendir("/proc/self/fd")) {
        while (struct dirent *e = readdir(d)) {
            int fd = atoi(e->d_name);
            if (fd > 2 && fd != dirfd(d) && std::find(keep.begin(), keep.end(), fd) == keep.end())
                others.push_back(fd);
        }
        closedir(d);
    }
    for (int fd : others)
        close(fd);
}

// A child process that does some work (opens, locks), tells a one-byte
// answer and holds on, its opens and locks standing, until it is let go.
class holder {
  public:
    explicit holder(const std::function<char()> &work) {
        int tell[2], hold[2];
        if (pipe(tell) != 0 || pipe(hold) != 0) return;
        pid = fork();
        if (pid == 0) {
            closeothers({tell[1], hold[0]});
            char c = work();
            if (write(tell[1], &c, 1) != 1) _exit(1);
            while (read(hold[0], &c, 1) > 0) {
            }
            _exit(0);
        }
        close(tell[1]);
        close(hold[0]);
        answerfd = tell[0];
        holdfd = hold[1];
    }
    holder(const holder &) = delete;
    holder &operator=(const holder &) = delete;
    ~holder() {
        if (holdfd >= 0) close(holdfd);
        if (answerfd >= 0) close(answerfd);
        if (pid <= 0) return;
        for (int i = 0; i < 5000; i++) {
            if (waitpid(pid, nullptr, WNOHANG) == pid) return;
            usleep(1000);
        }
        kill(pid, SIGKILL); // still waiting on something: the test has failed already
        waitpid(pid, nullptr, 0);
    }
    // The answer; 0 when none came in time: the child waits (on a lock).
    char answer(int timeoutms = 10000) {
        struct pollfd p = {answerfd, POLLIN, 0};
        char c = 0;
        if (answerfd < 0 || poll(&p, 1, timeoutms) != 1 || read(answerfd, &c, 1) != 1) return 0;
        return c;
    }

  private:
    pid_t pid = -1;
    int answerfd = -1, holdfd = -1;
};

// Another program's lock on the whole file (or on its first bytes), taken
// with the system's own calls.
struct foreignlock {
    const char *name;
    int (*take)(int fd);
    bool exclusive; // a write lock over the whole file, or flock's exclusive
};

int rangelock(int fd, int cmd, short type, off_t len) {
    struct flock fl = {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_len = len;
    return fcntl(fd, cmd, &fl);
}

const foreignlock foreignlocks[] = {
    {"flock shared", [](int fd) { return flock(fd, LOCK_SH | LOCK_NB); }, false},
    {"flock exclusive", [](int fd) { return flock(fd, LOCK_EX | LOCK_NB); }, true},
    {"lockf", [](int fd) { return lockf(fd, F_TLOCK, 0); }, true},
    {"fcntl read lock, whole file", [](int fd) { return rangelock(fd, F_SETLK, F_RDLCK, 0); },
     false},
    {"fcntl write lock, first bytes", [](int fd) { return rangelock(fd, F_SETLK, F_WRLCK, 100); },
     false},
    {"open-file-description read lock, whole file",
     [](int fd) { return rangelock(fd, F_OFD_SETLK, F_RDLCK, 0); }, false},
    {"open-file-description write lock, whole file",
     [](int fd) { return rangelock(fd, F_OFD_SETLK, F_WRLCK, 0); }, true},
};

char takeforeign(const std::string &path, const foreignlock &lock) {
    int fd = open(path.c_str(), O_RDWR);
    return fd >= 0 && lock.take(fd) == 0 ? 'y' : 'e';
}

bool hasfilesystem(const std::string &name) {
    std::ifstream in("/proc/filesystems");
    std::string line;
    while (std::getline(in, line))
        if (line.size() > name.size() &&
            line.compare(line.size() - name.size() - 1, std::string::npos, "\t" + name) == 0)
            return true;
    return false;
}

// Has the kernel this file system, or a module that would give it?
bool kernelhas(const std::string &name, const std::string &module) {
    struct utsname u;
    return hasfilesystem(name) ||
           (uname(&u) == 0 && std::filesystem::exists(std::string("/lib/modules/") + u.release +
                                                      "/kernel/fs/" + module));
}

// A system program, also where root's programs are when PATH leaves them out.
std::string tool(const std::string &name) {
    for (const char *dir : {"/usr/sbin/", "/sbin/", "/usr/bin/", "/bin/"})
        if (access((dir + name).c_str(), X_OK) == 0) return dir + name;
    return "";
}

// The file systems, by the names the tests carry.
const char *const filesystems[] = {"tmpdir", "tmpfs", "ext4", "xfs", "overlay", "nfs"};

class ShareModesOn : public ::testing::TestWithParam<const char *> {
  protected:
    void SetUp() override {
        std::string why = mount(GetParam());
        if (!why.empty()) GTEST_SKIP() << GetParam() << ": " << why;
        if (!std::filesystem::exists(file)) writefile(file, "data");
    }
    void TearDown() override { unmount(); }

    // Makes the file one the user may not write: its mode for a user, the
    // file system read-only for root. The reason when it cannot.
    std::string unwritable() {
        if (geteuid() != 0) return chmod(file.c_str(), 0444) == 0 ? "" : "chmod failed";
        if (mounts.empty()) return "root may write any file on a file system it has for writing";
        return run({"mount", "-o", "remount,ro", mounts.back()});
    }

    std::string file; // the file the test opens, with data

  private:
    tempdir dir;
    std::vector<std::string> mounts;            // unmounted last first
    std::vector<std::vector<std::string>> undo; // commands run after the unmounts

    // Mounts the file system named and sets `file` there; the reason when
    // it cannot.
    std::string mount(const std::string &kind) {
        std::string root = dir.path();
        if (kind == "tmpdir") {
            file = root + "/f";
            return "";
        }
        if (geteuid() != 0) return "mounting needs root";
        std::string at = root + "/mnt";
        std::filesystem::create_directory(at);
        file = at + "/f";
        if (kind == "tmpfs")
            return run({"mount", "-t", "tmpfs", "-o", "size=16m", "tmpfs", at}, at);
        if (kind == "ext4" || kind == "xfs") {
            if (!hasfilesystem(kind)) return "the kernel has no " + kind;
            std::string mkfs = tool("mkfs." + kind);
            if (mkfs.empty()) return "mkfs." + kind + " is not installed";
            std::string image = root + "/image";
            std::ofstream(image).close();
            std::filesystem::resize_file(image, (off_t)320 << 20); // sparse; xfs wants 300 MiB
            std::string why = run({mkfs, "-q", kind == "ext4" ? "-F" : "-f", image});
            return why.empty() ? run({"mount", "-o", "loop", image, at}, at) : why;
        }
        if (kind == "overlay") {
            if (!hasfilesystem("overlay")) return "the kernel has no overlayfs";
            for (const char *d : {"/lower", "/upper", "/work"})
                std::filesystem::create_directory(root + d);
            // In the lower layer: the first open for writing copies it up.
            writefile(root + "/lower/f", "data");
            return run({"mount", "-t", "overlay", "overlay", "-o",
                        "lowerdir=" + root + "/lower,upperdir=" + root + "/upper,workdir=" + root +
                            "/work",
                        at},
                       at);
        }
        if (kind == "nfs") return mountnfs(root, at);
        return "unknown file system";
    }

    // NFS version 4 over loopback: a folder exported to 127.0.0.1 and mounted
    // from there. The distribution's scripts start the server (loading its
    // module) when it is not running, and stop it after.
    std::string mountnfs(const std::string &root, const std::string &at) {
        if (!kernelhas("nfsd", "nfsd") || !kernelhas("nfs", "nfs"))
            return "the kernel has no NFS server or client (nfsd, nfs: neither in "
                   "/proc/filesystems nor modules)";
        const std::string server = "/etc/init.d/nfs-kernel-server",
                          portmapper = "/etc/init.d/rpcbind";
        if (tool("exportfs").empty() || tool("mount.nfs").empty() ||
            access(server.c_str(), X_OK) != 0)
            return "nfs-kernel-server is not installed";
        std::ifstream threads("/proc/fs/nfsd/threads");
        int running = 0;
        if (!(threads >> running) || running == 0) {
            if (access(portmapper.c_str(), X_OK) == 0 && access("/run/rpcbind.sock", F_OK) != 0) {
                std::string why = run({portmapper, "start"});
                if (!why.empty()) return why;
                undo.push_back({portmapper, "stop"});
            }
            std::string why = run({server, "start"});
            if (!why.empty()) return why;
            undo.insert(undo.begin(), {server, "stop"});
        }
        std::string exported = root + "/export";
        std::filesystem::create_directory(exported);
        std::string client = "127.0.0.1:" + exported;
        std::string fsid = std::to_string(100000 + getpid() % 100000);
        std::string why = run({tool("exportfs"), "-o",
                               "rw,no_root_squash,insecure,no_subtree_check,fsid=" + fsid, client});
        if (!why.empty()) return why;
        undo.insert(undo.begin(), {tool("exportfs"), "-u", client});
        return run({"mount", "-t", "nfs", "-o", "vers=4.2,soft,timeo=50,retrans=2", client, at},
                   at);
    }

    // Runs a command; the reason when it fails. `mounted`: a mount point to
    // unmount at the end once it succeeded.
    std::string run(const std::vector<std::string> &command, const std::string &mounted = "") {
        std::string program = command[0][0] == '/' ? command[0] : tool(command[0]);
        if (program.empty()) return command[0] + " is not installed";
        runresult r =
            runprogram(program, {command.begin() + 1, command.end()}, "", std::nullopt, 60000);
        if (r.status != 0) {
            std::string why = command[0] + " " + command[1] + " failed (" +
                              std::to_string(r.status) + "): " + r.err + r.out;
            while (!why.empty() && why.back() == '\n')
                why.pop_back();
            return why;
        }
        if (!mounted.empty()) mounts.push_back(mounted);
        return "";
    }

    void unmount() {
        for (auto at = mounts.rbegin(); at != mounts.rend(); ++at)
            if (umount2(at->c_str(), 0) != 0) umount2(at->c_str(), MNT_DETACH);
        mounts.clear();
        for (const auto &command : undo)
            runprogram(command[0], {command.begin() + 1, command.end()}, "", std::nullopt, 60000);
        undo.clear();
    }
};

} // namespace

// Every pair of opens, the first in another process.
TEST_P(ShareModesOn, PairsAcrossProcesses) {
    for (const mode &first : allmodes()) {
        holder held([&] { return openanswer(file, first); });
        ASSERT_EQ(held.answer(), 'y') << text(first);
        for (const mode &second : allmodes()) {
            HANDLE h;
            char got = openanswer(file, second, &h);
            EXPECT_EQ(got,
                      sharable(first.access, first.share, second.access, second.share) ? 'y' : 'n')
                << text(first) << " held elsewhere, then " << text(second);
            if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
        }
    }
}

// An open that only reads and denies reading, of a file the user may not
// write: it has no descriptor for the write lock that would keep later
// readers out, but is still refused beside a reader that stands.
TEST_P(ShareModesOn, ReaderDenyingReadsOfAFileNotToBeWritten) {
    std::string why = unwritable();
    if (!why.empty()) GTEST_SKIP() << why;
    HANDLE reader = CreateFileA(file.c_str(), R, SRW, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(reader, INVALID_HANDLE_VALUE);
    EXPECT_EQ(openanswer(file, {R, 0}), 'n');
    CloseHandle(reader);
    HANDLE alone;
    EXPECT_EQ(openanswer(file, {R, 0}, &alone), 'y');
    CloseHandle(alone);
}

// Counts the racing processes keep in memory they share.
struct racecounts {
    std::atomic<int> ready, standing, overlaps, stood;
    std::atomic<bool> go;
};

// Opens that each refuse all others, each mode taking its share marks in one
// step or in two.
const mode racers[] = {{RW, 0}, {W, 0}, {W, SR}, {R, 0}};

class RacingOpens : public ShareModesOn {
  protected:
    void SetUp() override {
        ShareModesOn::SetUp();
        void *page = mmap(nullptr, sizeof(racecounts), PROT_READ | PROT_WRITE,
                          MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        ASSERT_NE(page, MAP_FAILED);
        counts = new (page) racecounts{};
    }
    void TearDown() override {
        if (counts != nullptr) munmap(counts, sizeof(racecounts));
        ShareModesOn::TearDown();
    }

    // Starts n processes that run `work` at once when all are ready: they
    // spin till then (yielding to others), as a barrier that wakes them one
    // by one would hardly let two meet. Returns their answers.
    std::string race(int n, const std::function<char()> &work) {
        counts->ready = 0;
        counts->go = false;
        std::vector<std::unique_ptr<holder>> racing;
        for (int i = 0; i < n; i++)
            racing.push_back(std::make_unique<holder>([&] {
                counts->ready++;
                while (!counts->go)
                    sched_yield();
                return work();
            }));
        while (counts->ready < n)
            sched_yield();
        counts->go = true;
        std::string answers;
        for (auto &h : racing)
            answers += h->answer(120000);
        return answers;
    }

    racecounts *counts = nullptr;
};

// Started together in several processes: exactly one stands.
TEST_P(RacingOpens, ExactlyOneStands) {
    for (const mode &m : racers)
        for (int round = 0; round < 5; round++) {
            std::string answers = race(6, [&] { return openanswer(file, m); });
            EXPECT_EQ(std::count(answers.begin(), answers.end(), 'y'), 1)
                << text(m) << ": " << answers;
            EXPECT_EQ(std::count(answers.begin(), answers.end(), 'n'), 5)
                << text(m) << ": " << answers;
        }
}

// Tried over and over by several processes at once: two never stand
// together, and the file is had now and then.
TEST_P(RacingOpens, NeverTwoAtOnce) {
    for (const mode &m : racers) {
        counts->standing = counts->overlaps = counts->stood = 0;
        std::string answers = race(4, [&] {
            for (int i = 0; i < 400; i++) {
                HANDLE h = CreateFileA(file.c_str(), m.access, m.share, nullptr, OPEN_EXISTING, 0,
                                       nullptr);
                if (h == INVALID_HANDLE_VALUE) {
                    if (GetLastError() != ERROR_SHARING_VIOLATION) return 'e';
                    continue;
                }
                if (++counts->standing > 1) counts->overlaps++;
                counts->stood++;
                sched_yield(); // others try while this one stands
                counts->standing--;
                CloseHandle(h);
            }
            return 'y';
        });
        EXPECT_EQ(answers, "yyyy") << text(m) << " (e: an open failed otherwise than refused)";
        EXPECT_GT(counts->stood, 0) << text(m);
        EXPECT_EQ(counts->overlaps, 0)
            << text(m) << ": opens that stood together, of " << counts->stood;
    }
}

// Another program's lock never makes an open wait or fail: every open goes
// through, in a process of their own that would hang on a wait.
TEST_P(ShareModesOn, OtherProgramsLocksNeverStopAnOpen) {
    const std::vector<mode> modes = allmodes();
    for (const foreignlock &lock : foreignlocks) {
        holder other([&] { return takeforeign(file, lock); });
        ASSERT_EQ(other.answer(), 'y') << lock.name;
        // 'y', or 'a' + the number of the first mode whose open failed.
        holder ours([&] {
            for (size_t i = 0; i < modes.size(); i++) {
                HANDLE h;
                if (openanswer(file, modes[i], &h) != 'y') return char('a' + i);
                CloseHandle(h);
            }
            return 'y';
        });
        char got = ours.answer();
        EXPECT_EQ(got, 'y') << "beside another program's " << lock.name << ": "
                            << (got == 0 ? "an open waited"
                                         : "open " + text(modes[got - 'a']) + " failed");
    }
}

// An open of ours that stands still refuses what it must, and lets in what
// it may, after another program has taken a lock beside it. (An exclusive
// lock over the whole file cannot be had beside our share marks.)
TEST_P(ShareModesOn, OurOpensStillConflictBesideOtherPrograms) {
    for (const foreignlock &lock : foreignlocks) {
        if (lock.exclusive) continue;
        HANDLE reader = CreateFileA(file.c_str(), R, SR, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(reader, INVALID_HANDLE_VALUE);
        holder other([&] { return takeforeign(file, lock); });
        ASSERT_EQ(other.answer(), 'y') << lock.name;
        // A writer is refused and a second reader let in, in a process that
        // would hang on a wait.
        holder ours([&] {
            HANDLE h;
            return openanswer(file, {W, SRW}) == 'n' && openanswer(file, {R, SR}, &h) == 'y' ? 'y'
                                                                                             : 'n';
        });
        char got = ours.answer();
        EXPECT_EQ(got, 'y') << "beside a reader denying writes and " << lock.name << ": "
                            << (got == 0 ? "an open waited"
                                         : "a writer stood or a reader was refused");
        CloseHandle(reader);
    }
}

auto fsname = [](const ::testing::TestParamInfo<const char *> &info) {
    return std::string(info.param);
};
INSTANTIATE_TEST_SUITE_P(FileSystems, ShareModesOn, ::testing::ValuesIn(filesystems), fsname);
INSTANTIATE_TEST_SUITE_P(FileSystems, RacingOpens, ::testing::ValuesIn(filesystems), fsname);
