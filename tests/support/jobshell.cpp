// jobshell PROGRAM [ARGS...]: runs PROGRAM as a shell with job control runs
// a command, in a process group of its own in the terminal's foreground, and
// waits for it through stops; ends as it ends. A program started straight in
// a session of its own cannot be stopped: its process group is orphaned, and
// the kernel drops SIGTSTP for it. POSIX only.
#include <csignal>
#include <cstdio>
#include <sys/wait.h>
#include <unistd.h>

int main(int argc, char **argv) {
    if (argc < 2) return 2;
    // Handing the terminal to another group is allowed from the foreground
    // only; the shell's own group stays in the background while it waits.
    signal(SIGTTOU, SIG_IGN);
    pid_t child = fork();
    if (child < 0) return 2;
    if (child == 0) {
        setpgid(0, 0);
        tcsetpgrp(0, getpid());
        signal(SIGTTOU, SIG_DFL);
        execvp(argv[1], argv + 1);
        perror(argv[1]);
        _exit(127);
    }
    setpgid(child, child);
    tcsetpgrp(0, child);
    int status;
    for (;;) {
        pid_t done = waitpid(child, &status, WUNTRACED);
        if (done == child && !WIFSTOPPED(status)) break;
    }
    if (WIFSIGNALED(status)) {
        signal(WTERMSIG(status), SIG_DFL);
        kill(getpid(), WTERMSIG(status));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 2;
}
