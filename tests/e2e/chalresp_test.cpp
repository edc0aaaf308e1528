// chalresp run as a user runs it, under a terminal.
#include "tests/support/dialogue.h"
#include "tests/support/pty.h"
#include "tests/support/run.h"
#include "tests/support/tempdir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

namespace {

const std::string program = SUITE_BIN_DIR "/chalresp";
const std::string banner = "Calculates MD5 digest of Challenge + password\n";
const std::string usage = "Usage:     chalresp challengestring\n"
                          "For more info, type \"help challenge\" in KESTREL.\n"
                          "Enter the Challenge string: ";
const std::string withabc = banner + "Using challenge string: abc\nEnter password: ";

bool samesettings(const termios &a, const termios &b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0 &&
           cfgetispeed(&a) == cfgetispeed(&b) && cfgetospeed(&a) == cfgetospeed(&b);
}

// The state letter of a process (R, S, T ...), as /proc shows it.
char processstate(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    size_t end = line.rfind(") ");
    return end == std::string::npos ? '?' : line[end + 2];
}

} // namespace

TEST(Chalresp, Dialogues) {
    const std::string a250(250, 'a');
    const dialogue rows[] = {
        {.name = "challenge as argument",
         .args = {"message "},
         .keys = bytesof("digest\r"),
         .screen = banner + "Using challenge string: message \nEnter password: ******\n"
                            "MD5 digest in hex: f96b697d7cb7938d525a2f31aaf161d0\n"},
        {.name = "blanks kept, extra arguments ignored",
         .args = {"Challenge 1", "ignored"},
         .keys = bytesof(" pass word\r"),
         .screen = banner + "Using challenge string: Challenge 1\nEnter password: **********\n"
                            "MD5 digest in hex: aa1b068082bb15f69daa9adf514ee3bc\n"},
        {.name = "challenge typed, empty password",
         .args = {},
         .keys = bytesof("abc\r\r"),
         .screen = banner + usage +
                   "abc\nEnter password: \n"
                   "MD5 digest in hex: 900150983cd24fb0d6963f7d28e17f72\n"},
        {.name = "both empty",
         .args = {},
         .keys = bytesof("\r\r"),
         .screen = banner + usage +
                   "\nEnter password: \n"
                   "MD5 digest in hex: d41d8cd98f00b204e9800998ecf8427e\n"},
        // 197 characters are kept; the password can take two, and the second
        // ends the input without Enter.
        {.name = "long argument cut",
         .args = {a250},
         .keys = bytesof("bc"),
         .screen = banner + "Using challenge string: " + std::string(197, 'a') +
                   "\nEnter password: **\n"
                   "MD5 digest in hex: 4c7fbd0896b5e06d0887cb4cefff81f6\n"},
    };
    for (const dialogue &row : rows)
        runatterminal(program, row);
}

TEST(Chalresp, TypedChallengeLimitedTo197) {
    ptyprocess p;
    ASSERT_TRUE(p.start(program, {}));
    // The 198th character is never read: the line is full at 197, and the
    // next key already belongs to the password, which can take two more.
    ASSERT_TRUE(p.typetext(std::string(197, 'a')));
    ASSERT_TRUE(p.waitfor("Enter password: "));
    ASSERT_TRUE(p.typetext("bc"));
    EXPECT_EQ(p.wait(), 0);
    EXPECT_NE(p.screen().find("Enter password: **\nMD5 digest in hex: 4c7fbd0896b5e06d0887cb4cefff81f6\n"),
              std::string::npos)
        << p.screen();
}

TEST(Chalresp, RedirectedOutputKeepsEchoOnTheTerminal) {
    tempdir dir;
    ptyoptions options;
    options.stdoutfile = dir.path() + "/out.txt";
    ptyprocess p;
    ASSERT_TRUE(p.start(program, {"message "}, options));
    ASSERT_TRUE(p.typetext("digest\r"));
    EXPECT_EQ(p.wait(), 0);
    EXPECT_EQ(p.screen(), "******\n");
    EXPECT_EQ(readfile(options.stdoutfile),
              banner + "Using challenge string: message \nEnter password: "
                       "MD5 digest in hex: f96b697d7cb7938d525a2f31aaf161d0\n");
}

// The terminal is the program's from its start: keys typed while it is busy
// wait for it unseen, however they come.
TEST(Chalresp, KeysTypedAheadAreNeverShown) {
    struct row {
        const char *name;
        bool atprompt;                   // typed once the prompt stands, or from the start
        std::vector<std::string> writes; // each in one write, as fast as they go
        std::string screen;
    };
    std::vector<std::string> burst(150, "k");
    burst.push_back("\r");
    const row rows[] = {
        {"a burst of separate keys at the prompt", true, burst,
         withabc + std::string(150, '*') + "\nMD5 digest in hex: 4b9f0e72601f48c957f478bc60dbd7cd\n"},
        {"a whole answer in one write at the prompt", true, {"pw\r"},
         withabc + "**\nMD5 digest in hex: 71605ab39e19fe87034aee29cf2957e4\n"},
        {"a whole answer in one write before the prompt", false, {"pw\r"},
         withabc + "**\nMD5 digest in hex: 71605ab39e19fe87034aee29cf2957e4\n"},
    };
    for (const row &r : rows) {
        ptyprocess p;
        ASSERT_TRUE(p.start(program, {"abc"})) << r.name;
        if (r.atprompt) {
            ASSERT_TRUE(p.waitfor("Enter password: ")) << r.name;
        }
        for (const std::string &w : r.writes)
            ASSERT_TRUE(p.type(w)) << r.name;
        EXPECT_EQ(p.wait(), 0) << r.name;
        EXPECT_EQ(p.screen(), r.screen) << r.name;
    }
}

// An answer typed while the program is still starting meets the terminal in
// its line mode, which echoes it (nothing can stop that) and turns its Enter
// into LF: that LF ends the answer all the same, no second Enter needed.
TEST(Chalresp, AnswerTypedBeforeTheProgramStarts) {
    ptyprocess p;
    ASSERT_TRUE(p.start(program, {"abc"}));
    ASSERT_TRUE(p.sendraw("pw\r"));
    EXPECT_EQ(p.wait(), 0);
    const std::string tail = "MD5 digest in hex: 71605ab39e19fe87034aee29cf2957e4\n";
    EXPECT_TRUE(p.screen().ends_with(tail)) << p.screen();
}

// Every way out gives the terminal back its settings as they were.
TEST(Chalresp, TerminalSettingsRestoredOnEveryWayOut) {
    struct row {
        const char *name;
        int signal; // sent while the program waits for the password; 0: it is typed
        int status;
    };
    const row rows[] = {
        {"normal end", 0, 0},
        {"SIGTERM", SIGTERM, 128 + SIGTERM},
        {"SIGHUP", SIGHUP, 128 + SIGHUP},
        {"SIGINT", SIGINT, 128 + SIGINT},
    };
    for (const row &r : rows) {
        ptyprocess p;
        ASSERT_TRUE(p.start(program, {"abc"})) << r.name;
        ASSERT_TRUE(p.waitfor("Enter password: ")) << r.name;
        ASSERT_TRUE(p.waitraw(true)) << r.name;
        if (r.signal != 0) {
            kill(p.pid(), r.signal);
        } else {
            ASSERT_TRUE(p.type("pw\r")) << r.name;
        }
        EXPECT_EQ(p.wait(), r.status) << r.name;
        EXPECT_TRUE(samesettings(p.settings(), p.startsettings())) << r.name;
    }
}

// Suspended, the program gives the terminal back; continued, it takes it
// again. Run as a job, as a shell runs it: a program alone in its session
// cannot be stopped.
TEST(Chalresp, TerminalGivenBackWhileSuspended) {
    ptyprocess p;
    std::vector<std::string> command = programwords(program);
    command.push_back("abc");
    ASSERT_TRUE(p.start(SUITE_TEST_BIN_DIR "/jobshell", command)) << p.error();
    ASSERT_TRUE(p.waitfor("Enter password: "));
    ASSERT_TRUE(p.waitraw(true));
    pid_t job = p.foreground();
    ASSERT_GT(job, 0);
    kill(-job, SIGTSTP);
    ASSERT_TRUE(p.waitraw(false));
    EXPECT_TRUE(samesettings(p.settings(), p.startsettings()));
    for (int i = 0; i < 200 && processstate(job) != 'T'; i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(processstate(job), 'T');
    kill(-job, SIGCONT);
    ASSERT_TRUE(p.waitraw(true));
    ASSERT_TRUE(p.type("pw\r"));
    EXPECT_EQ(p.wait(), 0);
    EXPECT_EQ(p.screen(), withabc + "**\nMD5 digest in hex: 71605ab39e19fe87034aee29cf2957e4\n");
    EXPECT_TRUE(samesettings(p.settings(), p.startsettings()));
}
