/*
 * Runs a program on a fresh pseudo-terminal and records what it shows. start() opens the master,
 * sets the slave's erase character and window size, spawns the child with the slave as its
 * controlling terminal and standard streams, and then starts a reader thread. readloop appends the
 * output, under lock, both as it came (raw) and with line ends folded (folded), and signals
 * changed. screen, waitfor, waitafter and wait read those fields under the same lock. The
 * destructor kills an unreaped child, wakes the reader through the eventfd, joins it and closes
 * the descriptors.
 */
#include "tests/support/pty.h"

#include "tests/support/run.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace {

using clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Milliseconds left until deadline, clamped to 0..2^30 so that it fits poll's int timeout and is 0
// once the deadline has passed.
int msleft(clock::time_point deadline) {
    auto left = std::chrono::duration_cast<milliseconds>(deadline - clock::now()).count();
    return int(std::clamp<long long>(left, 0, 1 << 30));
}

// The master is non-blocking, so on EAGAIN this polls for room at most 50 ms at a time until the
// deadline. EINTR and zero-byte writes loop again; any other error gives false.
bool writeall(int fd, std::string_view bytes, clock::time_point deadline) {
    while (!bytes.empty()) {
        ssize_t n = write(fd, bytes.data(), bytes.size());
        if (n > 0) {
            bytes.remove_prefix(size_t(n));
        } else if (n < 0 && errno == EAGAIN) {
            if (msleft(deadline) == 0) return false;
            pollfd out{fd, POLLOUT, 0};
            poll(&out, 1, std::min(msleft(deadline), 50));
        } else if (n < 0 && errno != EINTR) {
            return false;
        }
    }
    return true;
}

// Marks fd -1 after closing it, so a second call (from fail and again from the destructor) does
// nothing.
void closefd(int &fd) {
    if (fd >= 0) close(fd);
    fd = -1;
}

} // namespace

bool ptyprocess::start(const std::string &program, const std::vector<std::string> &args,
                       const ptyoptions &options) {
    // Either descriptor or pid set means an earlier start got at least that far.
    if (master >= 0 || child > 0) {
        failure = "already started";
        return false;
    }
    int slave = -1;
    // A message already in failure (spawn's own) is kept, not replaced by a strerror text.
    auto fail = [&](const std::string &what) {
        if (failure.empty()) failure = what + ": " + strerror(errno);
        closefd(slave);
        closefd(master);
        closefd(wakefd);
        return false;
    };
    master = open("/dev/ptmx", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0) return fail("/dev/ptmx");
    if (unlockpt(master) < 0) return fail("unlockpt");
    // TIOCGPTPEER opens the slave straight from the master, without looking up its name.
    slave = ioctl(master, TIOCGPTPEER, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave < 0) return fail("open pty slave");

    termios mode;
    if (tcgetattr(slave, &mode) < 0) return fail("tcgetattr");
    // The erase character is set before the child exists, so the program sees it from the start.
    // initial is read back afterwards, so startsettings() shows exactly what the program began
    // with.
    mode.c_cc[VERASE] = options.erasebackspace ? 0x08 : 0x7f;
    if (tcsetattr(slave, TCSANOW, &mode) < 0 || tcgetattr(slave, &initial) < 0)
        return fail("tcsetattr");
    winsize size{};
    // The casts keep only the low 16 bits of sizes above 65535.
    size.ws_row = (unsigned short)options.rows;
    size.ws_col = (unsigned short)options.cols;
    if (ioctl(slave, TIOCSWINSZ, &size) < 0) return fail("TIOCSWINSZ");
    // A non-blocking master keeps readloop's read and writeall's write from hanging.
    if (fcntl(master, F_SETFL, O_NONBLOCK) < 0) return fail("O_NONBLOCK");
    // The eventfd lets the destructor wake the reader thread out of its poll, which otherwise
    // blocks forever.
    wakefd = eventfd(0, EFD_CLOEXEC);
    if (wakefd < 0) return fail("eventfd");

    spawning::childio io;
    // One slave descriptor serves as standard input, output, error and controlling terminal. A
    // non-empty stdoutfile replaces standard output inside the child.
    io.in = io.out = io.err = io.ctty = slave;
    io.cwd = options.cwd;
    io.stdoutfile = options.stdoutfile;
    child = spawning::spawn(program, args, options.env, io, failure);
    if (child < 0) return fail("spawn");
    closefd(slave); // the master reports end of output only once the child's copies close
    // -1 where the kernel has no pidfd_open; wait() then checks every 10 ms.
    pidfd = spawning::openpidfd(child);
    reader = std::thread(&ptyprocess::readloop, this);
    return true;
}

void ptyprocess::readloop() {
    char buffer[4096];
    for (;;) {
        // Waits with no timeout for output or the wake event. The wake event ends the loop even
        // when output is still unread.
        pollfd fds[2] = {{master, POLLIN, 0}, {wakefd, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0 && errno != EINTR) break;
        if (fds[1].revents) break;
        ssize_t n = read(master, buffer, sizeof buffer);
        // The lock is taken even after a failed read, so closed and the notify stay consistent for
        // waiters.
        std::lock_guard guard(lock);
        if (n > 0) {
            raw.append(buffer, size_t(n));
            for (ssize_t i = 0; i < n; ++i) {
                char c = buffer[i];
                // CRs are counted instead of copied: "ab\r\r\ncd\r" leaves folded "ab\ncd" with
                // pendingcr 1, and a following "x" would then append "\rx".
                if (c == '\r') {
                    ++pendingcr;
                } else {
                    if (c != '\n') folded.append(pendingcr, '\r');
                    pendingcr = 0;
                    folded += c;
                }
            }
        } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
            closed = true; // EIO: every slave descriptor is closed and the output drained
        }
        changed.notify_all();
        if (closed) return;
    }
    // Reached on a failed poll or on the wake event: marks the output closed so that no waiter
    // blocks on it.
    std::lock_guard guard(lock);
    closed = true;
    changed.notify_all();
}

// Reads the slave's mode through the master. On failure the zeroed struct has ECHO and ICANON
// clear, so waitraw takes it as raw.
termios ptyprocess::settings() {
    termios mode{};
    tcgetattr(master, &mode);
    return mode;
}

pid_t ptyprocess::foreground() {
    return tcgetpgrp(master);
}

// Raw means both ECHO and ICANON off. Checks every 2 ms, and gives up at the deadline or once the
// program has been reaped.
bool ptyprocess::waitraw(bool rawmode, int timeoutms) {
    auto deadline = clock::now() + milliseconds(timeoutms);
    for (;;) {
        bool now = !(settings().c_lflag & (ECHO | ICANON));
        if (now == rawmode) return true;
        if (msleft(deadline) == 0 || !running()) return false;
        std::this_thread::sleep_for(milliseconds(2));
    }
}

bool ptyprocess::type(std::string_view key, int timeoutms) {
    // child < 0 means start never succeeded. timeoutms applies separately to the raw-mode wait and
    // to the write.
    if (child < 0 || !waitraw(true, timeoutms)) return false;
    if (!writeall(master, key, clock::now() + milliseconds(timeoutms))) return false;
    // A program takes ESC followed at once by more bytes for an escape sequence.
    if (key == "\x1b") std::this_thread::sleep_for(milliseconds(150));
    return true;
}

bool ptyprocess::typekeys(std::initializer_list<std::string_view> keys) {
    for (std::string_view key : keys)
        if (!type(key)) return false;
    return true;
}

bool ptyprocess::typetext(std::string_view text) {
    for (size_t i = 0; i < text.size(); ++i)
        if (!type(text.substr(i, 1))) return false;
    return true;
}

// Skips the raw-mode wait; 5000 ms to write everything.
bool ptyprocess::sendraw(std::string_view bytes) {
    return master >= 0 && writeall(master, bytes, clock::now() + milliseconds(5000));
}

std::string ptyprocess::screen() {
    std::lock_guard guard(lock);
    // Trailing CRs are added back as they are, since a later LF may yet fold them into a line end.
    return folded + std::string(pendingcr, '\r');
}

std::string ptyprocess::rawoutput() {
    std::lock_guard guard(lock);
    return raw;
}

bool ptyprocess::waitfor(std::string_view text, int timeoutms) {
    return waitafter(0, text, timeoutms);
}

// The predicate reads folded while wait_until holds the lock. An offset past the shown text never
// matches. closed ends the wait early, and the final found() decides the answer.
bool ptyprocess::waitafter(std::size_t offset, std::string_view text, int timeoutms) {
    auto found = [&] {
        std::string shown = folded + std::string(pendingcr, '\r');
        return offset <= shown.size() && shown.find(text, offset) != std::string::npos;
    };
    std::unique_lock guard(lock);
    changed.wait_until(guard, clock::now() + milliseconds(timeoutms),
                       [&] { return closed || found(); });
    return found();
}

bool ptyprocess::reap(bool block) {
    // Once reaped, answers true with no further waitpid. With block false, a running child leaves
    // reaped false.
    if (reaped || child < 0) return reaped;
    int waitstatus;
    pid_t done;
    do
        done = waitpid(child, &waitstatus, block ? 0 : WNOHANG);
    while (done < 0 && errno == EINTR);
    if (done == child) {
        reaped = true;
        status = spawning::exitcode(waitstatus);
    }
    return reaped;
}

int ptyprocess::wait(int timeoutms) {
    if (child < 0) return -1;
    auto deadline = clock::now() + milliseconds(timeoutms);
    while (!reap(false)) {
        if (msleft(deadline) == 0) {
            // The child called setsid in spawn, so its pid is also its process group id, and
            // -child reaches everything it started.
            kill(-child, SIGKILL); // the program and whatever it started
            kill(child, SIGKILL);
            reap(true);
            status = -1;
            break;
        }
        // Without a pidfd the exit is noticed by checking every few milliseconds.
        pollfd exit{pidfd, POLLIN, 0};
        // With no pidfd, poll is given zero descriptors and serves as a 10 ms sleep.
        poll(&exit, pidfd >= 0 ? 1 : 0, pidfd >= 0 ? msleft(deadline) : 10);
    }
    // The rest of the output is still on its way; it ends when the last slave descriptor
    // closes, which a process the program left behind may delay: do not wait for it long.
    std::unique_lock guard(lock);
    // Returns even if the output never closes, so a leftover holder of the slave costs at most 2
    // s.
    changed.wait_for(guard, milliseconds(2000), [&] { return closed; });
    return status;
}

bool ptyprocess::running() {
    return child > 0 && !reap(false);
}

// The child is killed and reaped first. The reader is then woken through the eventfd whatever
// state the output is in, so join cannot block forever.
ptyprocess::~ptyprocess() {
    if (child > 0 && !reaped) {
        kill(-child, SIGKILL);
        kill(child, SIGKILL);
        reap(true);
    }
    if (reader.joinable()) {
        uint64_t one = 1;
        ssize_t ignored = write(wakefd, &one, sizeof one);
        (void)ignored;
        reader.join();
    }
    closefd(master);
    closefd(wakefd);
    closefd(pidfd);
}
