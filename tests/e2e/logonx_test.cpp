// logonx run as a user runs it, under a terminal, with its secret file in the
// current folder. Every sign-on string is opened again by a receiver written
// apart from the program.
#include "tests/support/pty.h"
#include "tests/support/run.h"
#include "tests/support/signon.h"
#include "tests/support/statehome.h"
#include "tests/support/tempdir.h"

#include <gtest/gtest.h>

#include <ctime>
#include <fstream>
#include <iterator>
#include <optional>
#include <pwd.h>
#include <regex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The generator's state files go into a temporary state folder.
testing::Environment *const statehome = testing::AddGlobalTestEnvironment(new privatestatehome);

const std::string program = SUITE_BIN_DIR "/logonx";
const std::string banner = "Encrypts a password into a printable string.\n";
const std::string fromfile = "Using shared SECRET string from file\n";

// The home folder's candidates come first; a user's own secret file there
// would hide the one the test puts in the current folder.
bool homehas(char digit) {
    const struct passwd *pw = getpwuid(getuid());
    if (pw == nullptr) return false;
    struct stat st;
    for (const char *place : {"/misc/logon", "/logon"}) {
        std::string name = std::string(pw->pw_dir) + place + digit + ".dat";
        if (stat(name.c_str(), &st) == 0) return true;
    }
    return false;
}

std::string minute(time_t t) {
    char s[16];
    struct tm local;
    localtime_r(&t, &local);
    strftime(s, sizeof s, "%Y%m%d%H%M", &local);
    return s;
}

std::string backspaces(int n) {
    std::string s;
    for (int k = 0; k < n; k++)
        s += "\b \b";
    return s;
}

} // namespace

TEST(Logonx, Dialogues) {
    struct row {
        const char *name;
        std::vector<std::string> args;
        std::string filename; // in the current folder; empty: none
        std::string content;
        std::vector<std::string> keys;    // typed in order, each byte a key
        std::string ipshown;              // the IP line as the screen shows it
        std::string secretlines;          // the secret prompt, or the note
        std::optional<std::string> date;  // the date/time typed over the default
        std::string ip, secret, password; // what the record must carry
    };
    const std::string pw32 = "abcdefghijklmnopqrstuvwxyz012345";
    const std::string retype = std::string(12, '\x7f') + "199912312359\r";
    const row rows[] = {
        {"CR LF",
         {"7"},
         "logon7.dat",
         "10.1.2.3\r\nsecret one\r\n",
         {"\r", "\r", "pw\r"},
         "10.1.2.3",
         fromfile,
         {},
         "10.1.2.3",
         "secret one",
         "pw"},
        {"LF",
         {"7"},
         "logon7.dat",
         "10.1.2.3\nsecret one\n",
         {"\r", "\r", "pw\r"},
         "10.1.2.3",
         fromfile,
         {},
         "10.1.2.3",
         "secret one",
         "pw"},
        {"CR, last line without end",
         {"7"},
         "logon7.dat",
         "10.1.2.3\rsecret one",
         {"\r", "\r", "pw\r"},
         "10.1.2.3",
         fromfile,
         {},
         "10.1.2.3",
         "secret one",
         "pw"},
        // CR CR is one line end; the LF then ends an empty second line.
        {"CR CR LF",
         {"7"},
         "logon7.dat",
         "10.1.2.3\r\r\nsecret one\r\n",
         {"\r", "typed\r", "\r", "pw\r"},
         "10.1.2.3",
         "Enter shared SECRET string: *****\n",
         {},
         "10.1.2.3",
         "typed",
         "pw"},
        // 19 characters fill the IP field: accepted without a key.
        {"30-character first line",
         {"7"},
         "logon7.dat",
         "123456789012345678901234567890\r\nsecret two\r\n",
         {"\r", "pw\r"},
         "1234567890123456789",
         fromfile,
         {},
         "1234567890123456789",
         "secret two",
         "pw"},
        {"one line",
         {"7"},
         "logon7.dat",
         "10.9.8.7\n",
         {"\r", "s\r", "\r", "\r"},
         "10.9.8.7",
         "Enter shared SECRET string: *\n",
         {},
         "10.9.8.7",
         "s",
         ""},
        {"no secret file",
         {"7"},
         "",
         "",
         {"10.0.0.1\r", "sec\r", "\r", "pw\r"},
         "10.0.0.1",
         "Enter shared SECRET string: ***\n",
         {},
         "10.0.0.1",
         "sec",
         "pw"},
        {"edited IP and date, 32-character password",
         {"7"},
         "logon7.dat",
         "10.1.2.3\r\nsecret one\r\n",
         {"\x7f", "4\r", retype, pw32},
         "10.1.2.3\b \b4",
         fromfile,
         "199912312359",
         "10.1.2.4",
         "secret one",
         pw32},
        // Only a one-character argument is a digit; a letter serves as well.
        {"argument 12 means 1",
         {"12"},
         "logon1.dat",
         "1.1.1.1\nsecret\n",
         {"\r", "\r", "pw\r"},
         "1.1.1.1",
         fromfile,
         {},
         "1.1.1.1",
         "secret",
         "pw"},
        {"no argument means 1",
         {},
         "logon1.dat",
         "1.1.1.1\nsecret\n",
         {"\r", "\r", "pw\r"},
         "1.1.1.1",
         fromfile,
         {},
         "1.1.1.1",
         "secret",
         "pw"},
        {"a letter",
         {"q", "ignored"},
         "logonq.dat",
         "2.2.2.2\nsecret\n",
         {"\r", "\r", "pw\r"},
         "2.2.2.2",
         fromfile,
         {},
         "2.2.2.2",
         "secret",
         "pw"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        if (!r.filename.empty() && homehas(r.filename[5])) {
            ADD_FAILURE() << "a secret file in the home folder hides " << r.filename;
            continue;
        }
        tempdir dir;
        if (!r.filename.empty()) writefile(dir.file(r.filename), r.content);
        ptyoptions options;
        options.cwd = dir.path();
        time_t before = time(nullptr);
        ptyprocess p;
        ASSERT_TRUE(p.start(program, r.args, options));
        for (const std::string &k : r.keys)
            ASSERT_TRUE(p.typetext(k)) << p.screen();
        ASSERT_EQ(p.wait(), 0);
        time_t after = time(nullptr);

        std::string screen = p.screen();
        std::smatch m;
        ASSERT_TRUE(std::regex_search(screen, m,
                                      std::regex("yyyymmddhhmm: (\\d{12})[\\s\\S]*\n"
                                                 "Password string for sign-on:\n([^\n]*)\n$")))
            << screen;
        const std::string offered = m[1], signon = m[2];
        // The default is the local time to the minute.
        EXPECT_TRUE(offered == minute(before) || offered == minute(after)) << offered;
        const std::string date = r.date ? *r.date : offered;
        const std::string dateline = r.date ? offered + backspaces(12) + *r.date : offered;
        EXPECT_EQ(screen,
                  banner + "Enter your IP address: " + r.ipshown + "\n" + r.secretlines +
                      "Enter date/time as yyyymmddhhmm: " + dateline + "\n" +
                      "Enter user password (max len 32): " + std::string(r.password.size(), '*') +
                      "\n" + "Password string for sign-on:\n" + signon + "\n");

        ASSERT_EQ(signon.size(), 60u);
        opened got = opensignon(signon, r.secret, r.ip, date);
        ASSERT_TRUE(got.ok);
        EXPECT_EQ(got.password, r.password);
        EXPECT_EQ((size_t)(uint8_t)got.block[0], r.password.size());
        if (r.password.size() < 32) {
            EXPECT_EQ(got.block[r.password.size() + 1], 'm');
        }
    }
}

TEST(Logonx, EveryRunDrawsAnew) {
    tempdir dir;
    writefile(dir.file("logon7.dat"), "10.1.2.3\nsecret\n");
    if (homehas('7')) GTEST_SKIP() << "a secret file in the home folder";
    std::string nonces[2];
    for (std::string &nonce : nonces) {
        ptyoptions options;
        options.cwd = dir.path();
        ptyprocess p;
        ASSERT_TRUE(p.start(program, {"7"}, options));
        ASSERT_TRUE(p.typetext("\r\rpw\r"));
        ASSERT_EQ(p.wait(), 0);
        std::string screen = p.screen();
        std::smatch m;
        ASSERT_TRUE(
            std::regex_search(screen, m, std::regex("yyyymmddhhmm: (\\d{12})[\\s\\S]*\n([^\n]*)\n$")));
        const std::string date = m[1], signon = m[2];
        opened got = opensignon(signon, "secret", "10.1.2.3", date);
        ASSERT_TRUE(got.ok);
        EXPECT_EQ(got.password, "pw");
        nonce = got.nonce;
    }
    EXPECT_NE(nonces[0], nonces[1]);
}

namespace {

// A file's or folder's permission bits and owner.
struct owned {
    unsigned mode = 0xFFFF;
    uid_t uid = (uid_t)-1;
    bool operator==(const owned &o) const { return mode == o.mode && uid == o.uid; }
};
owned ownership(const std::string &path) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) return {};
    return {(unsigned)(st.st_mode & 07777), st.st_uid};
}

const std::string strace = "/usr/bin/strace";

// Runs logonx with digit 7 in `dir` without a terminal (the keys are
// standard input: Enter for the secret file's IP and for the date, and a
// password), with its state in `statehome`, behind the command `before`
// (strace, setpriv) when one is given.
runresult runlogonx(const std::string &dir, const std::string &statehome,
                    const std::vector<std::string> &before = {}) {
    std::vector<std::string> args = before;
    for (const std::string &word : programwords(program))
        args.push_back(word);
    args.push_back("7");
    const std::string runner = args.front();
    args.erase(args.begin());
    std::vector<std::string> env = {"XDG_STATE_HOME=" + statehome};
    // The leak check of the sanitizers' build cannot run under strace.
    if (runner == strace) env.push_back("ASAN_OPTIONS=detect_leaks=0");
    return runprogram(runner, args, dir, std::string("\n\npw\n"), 60000, env);
}

bool signedon(const runresult &run) {
    return run.status == 0 && run.out.find("Password string for sign-on:\n") != std::string::npos;
}

} // namespace

// The generator's state is the user's own: made on the first run in the
// suite's folder under XDG_STATE_HOME, private, each file seeded apart; and
// nothing of it in the places every user shares.
TEST(Logonx, StateIsTheUsersOwn) {
    if (access(strace.c_str(), X_OK) != 0) GTEST_SKIP() << "strace is not installed";
    tempdir dir;
    writefile(dir.file("logon7.dat"), "10.1.2.3\nsecret\n");
    const std::string home = dir.file("state"), folder = home + "/kestrelsuite";
    // Every file the program names, as strace sees it.
    runresult run = runlogonx(dir.path(), home,
                              {strace, "-f", "-qq", "-e", "trace=%file", "-o", dir.file("trace")});
    std::ifstream in(dir.file("trace"));
    const std::string trace((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (run.status != 0 && trace.empty()) GTEST_SKIP() << "strace cannot trace here: " << run.out;
    ASSERT_TRUE(signedon(run)) << run.out;

    const uid_t me = geteuid();
    EXPECT_EQ(ownership(home), (owned{0700, me}));
    EXPECT_EQ(ownership(folder), (owned{0700, me}));
    const std::string one = readfile(folder + "/sysrand1.rnd");
    const std::string two = readfile(folder + "/sysrand2.rnd");
    EXPECT_EQ(ownership(folder + "/sysrand1.rnd"), (owned{0600, me}));
    EXPECT_EQ(ownership(folder + "/sysrand2.rnd"), (owned{0600, me}));
    ASSERT_EQ(one.size(), 20u);
    ASSERT_EQ(two.size(), 20u);
    EXPECT_EQ(one.substr(0, 4), "RND1");
    EXPECT_EQ(two.substr(0, 4), "RND1");
    EXPECT_NE(one.substr(4), two.substr(4));
    // The mutexes' lock files are the user's too.
    EXPECT_EQ(ownership(folder + "/.win32mutex-MUTEX_SYSRAND_sysrand1.rnd"), (owned{0600, me}));
    EXPECT_NE(trace.find(folder + "/sysrand1.rnd"), std::string::npos) << trace;
    EXPECT_EQ(trace.find("/var/tmp"), std::string::npos) << trace;
    EXPECT_EQ(trace.find("/tmp/.win32mutex"), std::string::npos) << trace;

    // The next run draws from them.
    ASSERT_TRUE(signedon(runlogonx(dir.path(), home)));
    EXPECT_NE(readfile(folder + "/sysrand1.rnd"), one);
    EXPECT_NE(readfile(folder + "/sysrand2.rnd"), two);
}

// Another user (root's tests run a second program as nobody) has state of
// its own, with mutexes of its own, and cannot use the first user's.
TEST(Logonx, AnotherUserHasStateOfItsOwn) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to run a program as another user";
    const struct passwd *nobody = getpwnam("nobody");
    if (nobody == nullptr) GTEST_SKIP() << "no user nobody";
    if (access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "setpriv is not installed";
    const std::string uid = std::to_string(nobody->pw_uid), gid = std::to_string(nobody->pw_gid);
    const std::vector<std::string> asnobody = {"/usr/bin/setpriv", "--reuid=" + uid,
                                               "--regid=" + gid, "--clear-groups"};
    tempdir dir;
    // The other user reaches the folder and the secret file, and has a state
    // home of its own.
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    writefile(dir.file("logon7.dat"), "10.1.2.3\nsecret\n");
    ASSERT_EQ(chmod(dir.file("logon7.dat").c_str(), 0644), 0);
    const std::string mine = dir.file("mine"), theirs = dir.file("theirs");
    ASSERT_EQ(mkdir(theirs.c_str(), 0700), 0);
    ASSERT_EQ(chown(theirs.c_str(), nobody->pw_uid, nobody->pw_gid), 0);

    ASSERT_TRUE(signedon(runlogonx(dir.path(), mine)));
    const std::string myone = mine + "/kestrelsuite/sysrand1.rnd";
    const std::string before = readfile(myone);

    // While this user's first state file is held under its mutex, the other
    // user's run does not wait for it: its own files are made at once.
    const std::string saved = getenv("XDG_STATE_HOME");
    setenv("XDG_STATE_HOME", mine.c_str(), 1);
    companion holder;
    bool held = holder.start(SUITE_TEST_BIN_DIR "/holdmutex", {"MUTEX_SYSRAND_sysrand1.rnd", "release"});
    setenv("XDG_STATE_HOME", saved.c_str(), 1);
    ASSERT_TRUE(held);
    ASSERT_EQ(holder.readline(), "held");
    runresult run = runlogonx(dir.path(), theirs, asnobody);
    EXPECT_EQ(holder.finish(), 0);
    ASSERT_TRUE(signedon(run)) << run.out << run.err;
    for (const char *name : {"/kestrelsuite/sysrand1.rnd", "/kestrelsuite/sysrand2.rnd"}) {
        EXPECT_EQ(ownership(theirs + name), (owned{0600, nobody->pw_uid})) << name;
        EXPECT_EQ(readfile(theirs + name).substr(0, 4), "RND1") << name;
    }
    EXPECT_EQ(ownership(theirs + "/kestrelsuite"), (owned{0700, nobody->pw_uid}));

    // Pointed at this user's state, the other user's run still signs on, with
    // the fallback values, and leaves it alone.
    ASSERT_TRUE(signedon(runlogonx(dir.path(), mine, asnobody)));
    EXPECT_EQ(readfile(myone), before);
}
