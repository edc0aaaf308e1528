// The console on POSIX: the key read and output to the console device.
//
// Map of this file:
//   the terminal's mode  taken once and held to the end, given back on every
//                        way out (exit, a deadly signal, a suspend)
//   readkey              bytes from the terminal, decoded (termkeys.cpp)
//   conprintf, stdinconsole
//
// The console is the controlling terminal (/dev/tty). A Windows console
// keeps keys typed ahead in its input buffer, unseen, until a program reads
// them; a terminal in its usual mode echoes them and edits a line of its own
// with them. So the mode that the key read needs (no echo, no line input, no
// CR to LF, no signal keys, no flow control) is taken once, when the program
// knows it will read keys, and held to the end. Output processing stays on:
// every line the programs print looks as it does in the usual mode.
//
// Quirks handled here, each where it happens:
//   - A deadly signal from outside would leave the terminal in our mode: the
//     handler gives the mode back, then the process dies of that signal, so
//     that its parent sees it. Signals ignored at the start stay ignored.
//   - A suspend gives the mode back and stops; the continue takes it again,
//     but only in the terminal's foreground: from the background, setting it
//     would stop the process at once. A process group that nobody can
//     continue (orphaned) is not stopped by the kernel: the mode is then
//     taken again at once.
//   - With no terminal at all, keys are the bytes of standard input, read
//     through stdio so that a program mixing key reads with its own stdio
//     reads of standard input loses nothing between them (stdinkey.cpp).
#include "port/console.h"
#include "port/posix/syscalls.h"
#include "port/posix/termkeys.h"
#include "port/shared/stdinkey.h"

#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace {

int ttyfd = -2; // -2: not looked for yet; -1: no terminal

int tty() {
    if (ttyfd == -2)
        ttyfd = uninterrupted([] { return sys::open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY); });
    return ttyfd;
}

// ---- the terminal's mode ------------------------------------------------------

struct termios found, keymode; // as the program found it; as the key read needs it
bool taken = false;            // holdkeys has run
int erasekey = -1;             // the terminal's erase character, Backspace to us
// Read by the signal handlers: the program holds the mode to its end, and
// the terminal is in it now (not while the program is suspended, or was
// continued in the background).
volatile sig_atomic_t owned = 0, inmode = 0;

// Signals that end a process by default and may come from outside or from
// its limits.
const int deadly[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE, SIGXCPU, SIGXFSZ};

// Async-signal-safe, as all that the handlers below call: they call the
// system directly, never through the test build's table of system calls.
bool foreground() {
    return tcgetpgrp(ttyfd) == getpgrp();
}

// Set before the mode, so that a signal in between gives back what was found.
void takemode() {
    inmode = 1;
    tcsetattr(ttyfd, TCSANOW, &keymode);
}

void givemode() {
    if (!inmode) return;
    tcsetattr(ttyfd, TCSANOW, &found);
    inmode = 0;
}

void handle(int sig, void (*handler)(int)) {
    struct sigaction action = {};
    action.sa_handler = handler;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    sigaction(sig, &action, nullptr);
}

// Sends `sig` to this process with its default action, from its handler.
void raisedefault(int sig) {
    handle(sig, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    raise(sig);
}

void diedeadly(int sig) {
    givemode();
    raisedefault(sig);
}

void resume(int) {
    int saved = errno;
    if (owned && !inmode && foreground()) takemode();
    errno = saved;
}

void suspend(int sig) {
    int saved = errno;
    if (foreground()) givemode();
    raisedefault(sig); // stops here until continued, and resume has run
    handle(sig, suspend);
    errno = saved;
    resume(sig); // an orphaned process group is not stopped
}

// Installs `handler` for `sig` unless the signal was ignored at the start.
void catchunlessignored(int sig, void (*handler)(int)) {
    struct sigaction old;
    if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) return;
    handle(sig, handler);
}

// ---- readkey ----------------------------------------------------------------

// How long the rest of a sequence (or of a UTF-8 character) may take to
// follow its first bytes; after that an ESC is the Esc key.
constexpr int sequencewait = 50; // ms

unsigned char inbuffer[32]; // bytes read from the terminal and not yet used
int incount = 0;

// One byte from the terminal, waiting at most `ms` milliseconds (-1: for
// ever). Returns -1 on time-out, -2 when the terminal is gone.
int ttybyte(int fd, int ms) {
    for (;;) {
        struct pollfd p = {fd, POLLIN, 0};
        int r = sys::poll(&p, 1, ms);
        if (r < 0 && errno == EINTR) continue;
        if (r == 0) return -1;
        unsigned char c;
        ssize_t n = sys::read(fd, &c, 1);
        if (n == 1) return c;
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        return -2;
    }
}

// Bytes are read one at a time, as many as the key press takes: keys the
// program does not read stay in the terminal's queue for what reads it next.
keypress terminalkey(int fd) {
    for (;;) {
        if (incount == 0) {
            int c = ttybyte(fd, -1);
            if (c == -2) return enterkey; // hung up: end the line
            inbuffer[incount++] = (unsigned char)c;
        }
        termkey k = decodekey(inbuffer, incount, true, erasekey);
        while (k.used == 0) {
            int c = incount < (int)sizeof inbuffer ? ttybyte(fd, sequencewait) : -1;
            if (c >= 0) inbuffer[incount++] = (unsigned char)c;
            k = decodekey(inbuffer, incount, c >= 0, erasekey);
        }
        incount -= k.used;
        memmove(inbuffer, inbuffer + k.used, (size_t)incount);
        if (k.pressed) return k.key;
    }
}

} // namespace

void holdkeys(void) {
    if (taken) return;
    taken = true;
    int fd = tty();
    if (fd < 0 || sys::tcgetattr(fd, &found) != 0) return;
    if (found.c_cc[VERASE] != _POSIX_VDISABLE) erasekey = found.c_cc[VERASE];
    keymode = found;
    keymode.c_lflag &= ~(tcflag_t)(ICANON | ECHO | ISIG | IEXTEN);
    keymode.c_iflag &= ~(tcflag_t)(IXON | ICRNL | INLCR | IGNCR | ISTRIP | BRKINT);
    keymode.c_cc[VMIN] = 1;
    keymode.c_cc[VTIME] = 0;
    atexit(givemode);
    for (int sig : deadly)
        catchunlessignored(sig, diedeadly);
    catchunlessignored(SIGTSTP, suspend);
    handle(SIGCONT, resume);
    owned = 1;
    takemode();
}

keypress readkey(void) {
    fflush(stdout);
    int fd = tty();
    if (fd < 0) return stdinkey();
    holdkeys();
    // Continued in the background, the program could not take the mode
    // again; reading, it must (from the background it stops until it can).
    if (owned && !inmode) takemode();
    return terminalkey(fd);
}

int conprintf(const char *format, ...) {
    fflush(stdout);
    va_list args;
    va_start(args, format);
    int fd = tty();
    int n = fd >= 0 ? vdprintf(fd, format, args) : vprintf(format, args);
    va_end(args);
    return n;
}

// Standard input is the controlling terminal when it tells its foreground
// process group: a terminal that is not ours refuses (ENOTTY). (/dev/tty
// opened gives no way to compare: fstat shows /dev/tty. qemu-user answers
// tcgetsid with 0.)
bool stdinconsole(void) {
    return tty() >= 0 && isatty(0) && tcgetpgrp(0) != -1;
}
