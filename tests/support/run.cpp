/*
 * Starts programs for the tests on POSIX. spawning::spawn builds argv, the environment and the
 * program's path before fork. The child then resets signals, starts a session, takes a controlling
 * terminal, changes folder, installs its standard streams and execs. A failure comes back to the
 * parent as a {stage, errno} record over a close-on-exec pipe. runprogram drives one run through
 * pipes with a poll loop and a timeout. companion keeps a program running for a line-by-line
 * exchange, and exitcode maps a wait status to the 128-plus-signal convention used by every
 * caller.
 */
#include "tests/support/run.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <string_view>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

// The base that makeenvironment starts from.
extern char **environ;

namespace spawning {

namespace {

// What the child reports through the error pipe when it cannot exec.
struct failure {
    // Index into stagenames.
    int stage;
    int error;
};

// Listed in the order of the stage numbers runchild reports: 0 for setsid up to 5 for exec.
const char *const stagenames[] = {"setsid", "controlling terminal", "chdir", "open", "dup2",
                                  "exec"};

// A name with '/' is used as it is. Empty PATH entries mean the current folder, so "/a::/b" tries
// /a/p, ./p, /b/p. Without PATH, "/usr/bin:/bin" is searched. When nothing there is executable,
// the name comes back unchanged and execve reports the failure at stage "exec".
std::string findprogram(const std::string &program) {
    if (program.find('/') != std::string::npos) return program;
    const char *path = getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    for (size_t start = 0;;) {
        size_t end = dirs.find(':', start);
        std::string dir = dirs.substr(start, end == std::string::npos ? end : end - start);
        std::string candidate = (dir.empty() ? "." : dir) + "/" + program;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
        if (end == std::string::npos) return program;
        start = end + 1;
    }
}

// Each change first removes every entry of its name. "NAME=value" then adds the new value and a
// bare "NAME" leaves the name removed. Later changes win: {"X=1", "X=2"} leaves only X=2.
std::vector<std::string> makeenvironment(const std::vector<std::string> &changes) {
    std::vector<std::string> result;
    for (char **entry = environ; entry && *entry; ++entry)
        result.emplace_back(*entry);
    for (const std::string &change : changes) {
        std::string name = change.substr(0, change.find('='));
        std::erase_if(result, [&](const std::string &entry) {
            // Compares the name together with '=', so removing "PATH" leaves "PATHEXT=..." alone.
            return entry.compare(0, name.size() + 1, name + "=") == 0;
        });
        if (change.find('=') != std::string::npos) result.push_back(change);
    }
    return result;
}

// The pointers point into strings, which must stay alive and unchanged until exec. The closing
// null ends the array, as execve requires.
std::vector<char *> pointers(std::vector<std::string> &strings) {
    std::vector<char *> result;
    for (std::string &s : strings)
        result.push_back(s.data());
    result.push_back(nullptr);
    return result;
}

// Child side, between fork and exec: async-signal-safe calls only.
[[noreturn]] void fail(int errfd, int stage) {
    // errno is taken before write can change it.
    failure report{stage, errno};
    ssize_t ignored = write(errfd, &report, sizeof report);
    (void)ignored;
    // _exit skips the atexit handlers and stdio buffers that the child copied from the test
    // process.
    _exit(127);
}

// Moves fd above 2 so that installing 0, 1 and 2 cannot overwrite it.
int lift(int fd) {
    // F_DUPFD_CLOEXEC picks the lowest free descriptor of 3 or more and marks it close-on-exec. A
    // pipe end at 1 moves up, so dup2(out, 1) cannot overwrite it.
    return fd >= 0 && fd < 3 ? fcntl(fd, F_DUPFD_CLOEXEC, 3) : fd;
}

[[noreturn]] void runchild(const char *path, char *const argv[], char *const envp[],
                           const childio &io, int errfd, int fdlimit) {
    // Ignored signals and the blocked mask survive exec: give the program a clean start.
    struct sigaction dfl = {};
    dfl.sa_handler = SIG_DFL;
    // SIGKILL and SIGSTOP cannot have their action changed, so they are left out.
    for (int sig = 1; sig < NSIG; ++sig)
        if (sig != SIGKILL && sig != SIGSTOP) sigaction(sig, &dfl, nullptr);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);

    errfd = lift(errfd);
    int in = lift(io.in), out = lift(io.out), err = lift(io.err);
    // The child becomes session and group leader. That lets TIOCSCTTY take the pty, and lets
    // kill(-pid) reach everything the program starts.
    if (setsid() < 0) fail(errfd, 0);
    if (io.ctty >= 0 && ioctl(io.ctty, TIOCSCTTY, 0) < 0) fail(errfd, 1);
    // The folder changes before stdoutfile is opened, so a relative name is taken under cwd.
    if (!io.cwd.empty() && chdir(io.cwd.c_str()) < 0) fail(errfd, 2);
    if (!io.stdoutfile.empty()) {
        out = lift(open(io.stdoutfile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
        if (out < 0) fail(errfd, 3);
    }
    // dup2 clears close-on-exec on 0, 1 and 2, so these survive exec while the lifted copies
    // close.
    if (dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) fail(errfd, 4);
    // Whatever else is open (the test process's own descriptors) closes at exec; the error
    // pipe, already close-on-exec, stays usable until then.
    if (close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) < 0)
        for (int fd = 3; fd < fdlimit; ++fd)
            fcntl(fd, F_SETFD, FD_CLOEXEC);
    // On success this does not return, and exec closes the error pipe.
    execve(path, argv, envp);
    fail(errfd, 5);
}

} // namespace

// Returns the child's pid, or -1 with the reason in error.
pid_t spawn(const std::string &program, const std::vector<std::string> &args,
            const std::vector<std::string> &env, const childio &io, std::string &error) {
    // Everything the child needs is built here: after fork it may not allocate.
    std::vector<std::string> argstrings = programwords(program);
    // The first word is the emulator when programwords adds one, so that is the program looked up.
    std::string path = findprogram(argstrings[0]);
    argstrings.insert(argstrings.end(), args.begin(), args.end());
    std::vector<std::string> envstrings = makeenvironment(env);
    std::vector<char *> argv = pointers(argstrings), envp = pointers(envstrings);
    long openmax = sysconf(_SC_OPEN_MAX);
    // Bounds the fallback close-on-exec loop when sysconf reports no limit or a huge one.
    int fdlimit = openmax > 0 && openmax < 65536 ? int(openmax) : 65536;

    int errpipe[2];
    // Close-on-exec, so a successful exec closes the child's write end and the parent's read sees
    // end of file.
    if (pipe2(errpipe, O_CLOEXEC) < 0) {
        error = std::string("pipe: ") + strerror(errno);
        return -1;
    }
    pid_t pid = fork();
    if (pid == 0) {
        close(errpipe[0]);
        runchild(path.c_str(), argv.data(), envp.data(), io, errpipe[1], fdlimit);
    }
    // The parent must drop its own write end, or its read would never see end of file.
    close(errpipe[1]);
    if (pid < 0) {
        error = std::string("fork: ") + strerror(errno);
        close(errpipe[0]);
        return -1;
    }
    // The pipe closes at a successful exec; a report means the child gave up.
    failure report{};
    ssize_t n;
    do
        n = read(errpipe[0], &report, sizeof report);
    while (n < 0 && errno == EINTR);
    close(errpipe[0]);
    // A zero-byte read means exec closed the pipe and the program is running.
    if (n <= 0) return pid;
    // The child that gave up has exited with 127; reaping it here leaves no zombie.
    int ignored;
    while (waitpid(pid, &ignored, 0) < 0 && errno == EINTR) {
    }
    // Example message: "prog: chdir: No such file or directory".
    error = program + ": " + stagenames[report.stage] + ": " + strerror(report.error);
    return -1;
}

// A SIGKILL (9) death gives 137. Any status that is neither an exit nor a signal death gives -1.
int exitcode(int waitstatus) {
    if (WIFEXITED(waitstatus)) return WEXITSTATUS(waitstatus);
    if (WIFSIGNALED(waitstatus)) return 128 + WTERMSIG(waitstatus);
    return -1;
}

// -1 where the kernel lacks pidfd_open; callers then check on a timer.
int openpidfd(pid_t pid) {
    return int(syscall(SYS_pidfd_open, pid, 0));
}

} // namespace spawning

// Without the emulator this is just {program}. Otherwise the emulator's words come first: a
// setting "a|b" gives {"a", "b", program}, but only for the suite's own program folders.
std::vector<std::string> programwords(const std::string &program) {
#ifdef SUITE_EMULATOR
    // A cross build's programs and helper programs are the target's: this
    // machine runs them only through the emulator, which the kernel does not
    // bring in by itself where binfmt_misc is not set up. The emulator's words
    // are separated by '|'.
    if (program.starts_with(SUITE_BIN_DIR "/") || program.starts_with(SUITE_TEST_BIN_DIR "/")) {
        std::vector<std::string> words;
        std::string_view text = SUITE_EMULATOR;
        for (size_t start = 0;;) {
            size_t end = text.find('|', start);
            // For the last word end is npos, and substr then runs to the end of the text.
            words.emplace_back(text.substr(start, end - start));
            if (end == std::string_view::npos) break;
            start = end + 1;
        }
        words.push_back(program);
        return words;
    }
#endif
    return {program};
}

// The words for sh: the script ignores SIGXFSZ, then execs prlimit with the file size limit on $0
// "$@", the words that follow it. Ignoring SIGXFSZ makes a write past the limit fail with EFBIG
// rather than kill the program. sizelimited(100, "p", {"x"}) gives {"-c", "trap '' XFSZ; exec
// prlimit --fsize=100 \"$0\" \"$@\"", "p", "x"}.
std::vector<std::string> sizelimited(unsigned long bytes, const std::string &program,
                                     const std::vector<std::string> &args) {
    std::vector<std::string> words = {
        "-c", "trap '' XFSZ; exec prlimit --fsize=" + std::to_string(bytes) + " \"$0\" \"$@\""};
    for (const std::string &word : programwords(program))
        words.push_back(word);
    words.insert(words.end(), args.begin(), args.end());
    return words;
}

namespace {

// Marks fd -1 after closing it, so repeated calls are harmless.
void closefd(int &fd) {
    if (fd >= 0) close(fd);
    fd = -1;
}

// Blocks SIGPIPE in this thread while feeding standard input, so a program that exits
// without reading costs an EPIPE, not the test process.
class sigpipeguard {
  public:
    sigpipeguard() {
        sigset_t pipe;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        // saved keeps the previous mask for the destructor.
        pthread_sigmask(SIG_BLOCK, &pipe, &saved);
    }
    // A SIGPIPE raised while blocked stays pending. If it was unblocked before, it is taken here
    // with a zero-timeout sigtimedwait, so restoring the mask does not deliver it. If it was
    // already blocked, the pending one is left alone.
    ~sigpipeguard() {
        sigset_t pipe, pending;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        sigpending(&pending);
        if (!sigismember(&saved, SIGPIPE) && sigismember(&pending, SIGPIPE)) {
            timespec zero{};
            sigtimedwait(&pipe, nullptr, &zero);
        }
        pthread_sigmask(SIG_SETMASK, &saved, nullptr);
    }

  private:
    sigset_t saved;
};

} // namespace

// Returns standard output, standard error and the exit code; status is -1 on timeout. When spawn
// fails, err holds the reason.
runresult runprogram(const std::string &program, const std::vector<std::string> &args,
                     const std::string &cwd, const std::optional<std::string> &input, int timeoutms,
                     const std::vector<std::string> &env) {
    using clock = std::chrono::steady_clock;
    auto deadline = clock::now() + std::chrono::milliseconds(timeoutms);
    runresult result;
    int inpipe[2] = {-1, -1}, outpipe[2] = {-1, -1}, errpipe[2] = {-1, -1};
    // All pipe ends are close-on-exec; spawn's dup2 gives the child its own copies.
    bool ok = pipe2(outpipe, O_CLOEXEC) == 0 && pipe2(errpipe, O_CLOEXEC) == 0;
    // With nullopt, standard input is /dev/null, so the program's reads see end of file at once.
    if (input)
        ok = ok && pipe2(inpipe, O_CLOEXEC) == 0;
    else
        ok = ok && (inpipe[0] = open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;
    pid_t pid = -1;
    if (!ok) {
        result.err = std::string("pipe: ") + strerror(errno);
    } else {
        spawning::childio io;
        io.in = inpipe[0];
        io.out = outpipe[1];
        io.err = errpipe[1];
        io.cwd = cwd;
        pid = spawning::spawn(program, args, env, io, result.err);
    }
    // The parent drops the child's ends, so the output pipes reach end of file once the program
    // and its descendants close theirs.
    closefd(inpipe[0]);
    closefd(outpipe[1]);
    closefd(errpipe[1]);
    if (pid < 0) {
        closefd(inpipe[1]);
        closefd(outpipe[0]);
        closefd(errpipe[0]);
        return result;
    }

    sigpipeguard guard;
    for (int fd : {inpipe[1], outpipe[0], errpipe[0]})
        if (fd >= 0) fcntl(fd, F_SETFL, O_NONBLOCK);
    int pidfd = spawning::openpidfd(pid);
    size_t written = 0;
    // Empty input closes the pipe at once, and the program's first read sees end of file.
    if (input && input->empty()) closefd(inpipe[1]);
    bool exited = false;
    int status = 0;
    // Until the program has exited and both output pipes reached end of file.
    while (!exited || outpipe[0] >= 0 || errpipe[0] >= 0) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now());
        if (left.count() <= 0) break;
        // poll skips negative descriptors, so closed pipes and, after the exit, the pidfd drop
        // out.
        pollfd fds[4] = {{inpipe[1], POLLOUT, 0},
                         {outpipe[0], POLLIN, 0},
                         {errpipe[0], POLLIN, 0},
                         {exited ? -1 : pidfd, POLLIN, 0}};
        // Without a pidfd the exit is noticed by checking every few milliseconds.
        int wait = pidfd < 0 && !exited ? std::min<int>(int(left.count()), 10) : int(left.count());
        if (poll(fds, 4, wait) < 0 && errno != EINTR) break;
        // Writes only what the pipe takes now. The pipe closes once everything is written or on a
        // real error such as EPIPE, and the program then sees end of file.
        if (fds[0].revents && inpipe[1] >= 0) {
            ssize_t n = write(inpipe[1], input->data() + written, input->size() - written);
            if (n > 0) written += size_t(n);
            if ((n < 0 && errno != EAGAIN && errno != EINTR) || written == input->size())
                closefd(inpipe[1]);
        }
        for (int i : {1, 2}) {
            if (!fds[i].revents) continue;
            int &fd = i == 1 ? outpipe[0] : errpipe[0];
            std::string &sink = i == 1 ? result.out : result.err;
            char buffer[65536];
            // Reads up to 64 KiB per round. End of file or a hard error closes that pipe, which
            // ends its part of the loop condition.
            ssize_t n = read(fd, buffer, sizeof buffer);
            if (n > 0)
                sink.append(buffer, size_t(n));
            else if (n == 0 || (errno != EAGAIN && errno != EINTR))
                closefd(fd);
        }
        // Checked every round, so the exit is noticed whether or not a pidfd woke the poll.
        if (!exited && waitpid(pid, &status, WNOHANG) == pid) exited = true;
    }
    if (!exited) {
        // Timed out: the program and whatever it started go.
        kill(-pid, SIGKILL);
        kill(pid, SIGKILL);
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        // Marks the run as timed out, whatever status the kill produced.
        result.status = -1;
    } else {
        result.status = spawning::exitcode(status);
    }
    closefd(pidfd);
    closefd(inpipe[1]);
    closefd(outpipe[0]);
    closefd(errpipe[0]);
    return result;
}

// Starts program with its standard input and output on pipes. Fails if this object already runs
// one.
bool companion::start(const std::string &program, const std::vector<std::string> &args) {
    if (running) {
        failure = "already started";
        return false;
    }
    int in[2] = {-1, -1}, out[2] = {-1, -1};
    if (pipe2(in, O_CLOEXEC) < 0 || pipe2(out, O_CLOEXEC) < 0) {
        failure = std::string("pipe: ") + strerror(errno);
        for (int fd : {in[0], in[1], out[0], out[1]})
            if (fd >= 0) close(fd);
        return false;
    }
    spawning::childio io;
    io.in = in[0];
    io.out = out[1];
    io.err = 2; // what it says on standard error shows in the test's log
    child = spawning::spawn(program, args, {}, io, failure);
    // The parent drops the child's ends, so closing input in finish gives the program end of file.
    close(in[0]);
    close(out[1]);
    if (child < 0) {
        close(in[1]);
        close(out[0]);
        return false;
    }
    input = in[1];
    output = out[0];
    running = true;
    return true;
}

// True when nothing came yet, when bytes were read, or on EINTR. False at end of file, on a read
// error or with no pipe, which readline takes as the end.
bool companion::readsome(int timeoutms) {
    if (output < 0) return false;
    pollfd p{output, POLLIN, 0};
    if (poll(&p, 1, timeoutms) <= 0) return true; // nothing yet, or a signal
    char chunk[256];
    ssize_t n = read(output, chunk, sizeof chunk);
    if (n > 0) buffered.append(chunk, size_t(n));
    return n > 0 || (n < 0 && errno == EINTR);
}

bool companion::write(const std::string &bytes) {
    // A program that closed its input makes this return false instead of killing the test with
    // SIGPIPE.
    sigpipeguard guard;
    for (size_t done = 0; done < bytes.size();) {
        ssize_t n = ::write(input, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += size_t(n);
    }
    return true;
}

// Closing input first gives the program end of file. The exit is then checked every 10 ms up to
// timeoutms, after which the program gets SIGKILL and -1 is returned. Once finished, running is
// false, so the destructor's call does nothing.
int companion::finish(int timeoutms) {
    if (!running) return -1;
    running = false;
    closefd(input);
    int status = 0, result = -1;
    for (int waited = 0;; waited += 10) {
        pid_t done = waitpid(child, &status, WNOHANG);
        if (done == child) {
            result = spawning::exitcode(status);
            break;
        }
        if (done < 0 && errno != EINTR) break;
        if (waited >= timeoutms) {
            kill(child, SIGKILL);
            while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
            }
            break;
        }
        usleep(10000);
    }
    closefd(output);
    return result;
}

companion::~companion() { finish(); }

// Returns false in this POSIX implementation.
bool underwine() { return false; }
