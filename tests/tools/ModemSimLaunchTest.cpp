// The simulator as a program: its command line, its ready and paths files, the COM-port
// links for Wine, the holder of each pty, hang-up, and a clean end on SIGTERM and quit.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "ModemLine.h"

namespace {

// A file that is missing or cannot be read gives an empty string, so a search in the result then
// simply finds nothing.
std::string Slurp(const std::string& path) {
    std::ifstream in(path);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool IsDir(const std::string& path) {
    // lstat does not follow links, so a link to a directory is not taken for one. That tells a COM
    // port's link apart from the directory that stands in for an absent modem.
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool Exists(const std::string& path) {
    struct stat st {};
    // A link whose target has gone still counts as existing, so the checks after the simulator's
    // end also catch a dangling link.
    return lstat(path.c_str(), &st) == 0;
}

std::string LinkTarget(const std::string& path) {
    char buf[4096];
    ssize_t n = readlink(path.c_str(), buf, sizeof buf);
    // readlink writes no terminating zero, so the length comes from its result. A path that is
    // missing or is not a link gives an empty string.
    return n < 0 ? std::string() : std::string(buf, static_cast<size_t>(n));
}

// The processes whose parent is pid.
std::vector<pid_t> ChildrenOf(pid_t pid) {
    std::vector<pid_t> children;
    DIR* proc = opendir("/proc");
    while (dirent* e = proc ? readdir(proc) : nullptr) {
        if (e->d_name[0] < '0' || e->d_name[0] > '9') continue;
        std::string stat = Slurp(std::string("/proc/") + e->d_name + "/stat");
        // The program name stands in parentheses and may itself contain spaces or a ")", so the
        // fields are counted from the last one. In "42 (sim) S 7 ..." the state S and the parent 7
        // follow. A process that ended meanwhile gives an empty text and is passed over.
        size_t close = stat.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream rest(stat.substr(close + 2));
        char state;
        int ppid = 0;
        rest >> state >> ppid;
        if (ppid == pid) children.push_back(static_cast<pid_t>(std::stoi(e->d_name)));
    }
    if (proc) closedir(proc);
    return children;
}

// Signal 0 is not delivered; it only asks whether the process exists. One that has ended but has
// not been waited for still exists, so callers may have to allow some time.
bool Gone(pid_t pid) { return kill(pid, 0) != 0 && errno == ESRCH; }

// Runs the simulator; the exit status, or -1 when it is still running after timeoutMs.
class SimProcess {
public:
    explicit SimProcess(std::vector<std::string> args) {
        // By convention the first argument is the program itself. It goes in before argv is built,
        // because the insertion moves the strings that argv points to.
        args.insert(args.begin(), MORVIK_MODEMSIM);
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(&a[0]);
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        if (posix_spawn(&pid_, MORVIK_MODEMSIM, &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~SimProcess() {
        // A test that stops at a failed assertion still leaves no simulator running: one that has
        // not ended by now is killed and then waited for.
        if (pid_ > 0 && Wait(0) == -1) {
            kill(pid_, SIGKILL);
            Wait(15000);
        }
    }
    pid_t Pid() const { return pid_; }
    int Wait(int timeoutMs) {
        // A child can be waited for successfully only once, so its status is kept and later calls
        // return it.
        if (status_ != -1) return status_;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            int status = 0;
            // This is tried before the time is checked, so Wait(0) asks once without sleeping, and
            // -1 then means still running. An end by a signal gives 128 plus its number: 137 for
            // SIGKILL, which is 9.
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                return status_;
            }
            if (std::chrono::steady_clock::now() >= deadline) return -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

private:
    pid_t pid_ = -1;
    int status_ = -1;
};

int RunToEnd(std::vector<std::string> args) {
    SimProcess sim(std::move(args));
    // If the time runs out this returns -1, and the destructor then kills the simulator.
    return sim.Wait(15000);
}

class ModemSimLaunchTest : public ::testing::Test {
protected:
    void SetUp() override {
        char dir[] = "/tmp/modemsimlaunch.XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        dir_ = dir;
        links_ = dir_ + "/ports";
    }
    void TearDown() override {
        // rm removes the links themselves and does not follow them to the devices.
        std::string cmd = "rm -rf '" + dir_ + "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
    }

    // Starts the simulator on COM5 and COM6 (or as the options after them say) and waits
    // until its ready file is there.
    std::unique_ptr<SimProcess> Start(const std::vector<std::string>& more = {}) {
        // Control port 0 leaves the choice of a free port to the system; the ready file then says
        // which one it is.
        std::vector<std::string> args = {
            "--ports", "2", "--first-com", "5", "--links", links_, "--paths-file", dir_ + "/paths",
            "--ready-file", dir_ + "/ready", "--record", dir_ + "/record.jsonl", "--control-port", "0"};
        // The additions come last so that they win over the defaults:
        // ThirtyTwoModemsAndARecordWithStamps gives --ports and --first-com a second time.
        args.insert(args.end(), more.begin(), more.end());
        auto sim = std::make_unique<SimProcess>(args);
        for (int i = 0; i < 1000 && !Exists(dir_ + "/ready"); ++i) {
            // A simulator that has already ended will not write its ready file, so the wait of up
            // to ten seconds is cut short.
            if (sim->Wait(0) != -1) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_TRUE(Exists(dir_ + "/ready"));
        std::istringstream in(Slurp(dir_ + "/ready"));
        std::string line;
        while (std::getline(in, line)) {
            size_t eq = line.find('=');
            // A line such as "COM5=/dev/pts/3" becomes ready_["COM5"]. The file is read only here,
            // so after a replug the map still holds the old device.
            if (eq != std::string::npos) ready_[line.substr(0, eq)] = line.substr(eq + 1);
        }
        return sim;
    }

    // One control command over TCP with bash's /dev/tcp; its reply line.
    std::string Control(const std::string& command) {
        const std::string address = ready_["control"];
        const std::string host = address.substr(0, address.find(':'));
        const std::string port = address.substr(address.find(':') + 1);
        const std::string out = dir_ + "/reply";
        // system() runs sh, which need not know /dev/tcp, hence the inner bash. The command stands
        // inside both kinds of quotes, so it must contain no quotes and nothing that a shell
        // expands. When no reply comes within 5 seconds, the result is an empty string.
        std::string cmd = "bash -c 'exec 3<>/dev/tcp/" + host + "/" + port + "; echo \"" + command +
                          "\" >&3; read -r -t 5 reply <&3; echo \"$reply\"' > " + out;
        if (std::system(cmd.c_str()) != 0) return "(failed)";
        std::string reply = Slurp(out);
        if (!reply.empty() && reply.back() == '\n') reply.pop_back();
        return reply;
    }

    std::string dir_;
    std::string links_;
    std::map<std::string, std::string> ready_;
};

TEST_F(ModemSimLaunchTest, CommandLine) {
    struct Row {
        std::vector<std::string> args;
        int status;
    };
    // Wrong usage ends with status 2. Three ports from COM31 would reach COM33, one past the last,
    // and 70000 is above the highest TCP port, 65535.
    const Row rows[] = {
        {{"--help"}, 0},
        {{"--bogus", "1"}, 2},
        {{"--ports"}, 2},
        {{"--ports", "0"}, 2},
        {{"--ports", "x"}, 2},
        {{"--first-com", "31", "--ports", "3"}, 2},
        {{"--control-port", "70000"}, 2},
    };
    for (const Row& row : rows) {
        std::string joined;
        for (const std::string& a : row.args) joined += a + " ";
        EXPECT_EQ(RunToEnd(row.args), row.status) << joined;
    }
}

TEST_F(ModemSimLaunchTest, HelpDescribesEveryOptionAndControlCommand) {
    const std::string out = dir_ + "/help";
    // The shell is used here because SimProcess sends the simulator's standard output to
    // /dev/null.
    std::string cmd = std::string(MORVIK_MODEMSIM) + " --help > " + out;
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    const std::string help = Slurp(out);
    for (const char* word : {"--ports", "--first-com", "--links", "--paths-file", "--control-port", "--ready-file",
                             "--record", "--csca", "mode <com>", "record", "clear", "csca <com>", "quit", "silent",
                             "error cmgs", "cms <n>", "slow <ms>", "okword", "garbage", "longline <len>", "hangup",
                             "normal", "Examples"})
        EXPECT_NE(help.find(word), std::string::npos) << word;
}

TEST_F(ModemSimLaunchTest, FilesAndLinksWhileRunningAndNothingLeftAfterSigterm) {
    // The directory is prepared with a stale link, a plain file and a directory, to show which of
    // them the simulator replaces and which it leaves alone.
    ASSERT_EQ(mkdir(links_.c_str(), 0755), 0);
    ASSERT_EQ(symlink("/dev/null", (links_ + "/COM9").c_str()), 0);  // left by an earlier run
    std::ofstream(links_ + "/COM10") << "not ours";
    ASSERT_EQ(mkdir((links_ + "/COM11").c_str(), 0755), 0);

    auto sim = Start();
    ASSERT_EQ(sim->Wait(0), -1);
    // ready_ is filled by Start, so it can be read only from here on.
    const std::string com5 = ready_["COM5"], com6 = ready_["COM6"];
    EXPECT_EQ(ready_["control"].compare(0, 10, "127.0.0.1:"), 0);
    ASSERT_EQ(com5.compare(0, 9, "/dev/pts/"), 0) << com5;
    ASSERT_EQ(com6.compare(0, 9, "/dev/pts/"), 0) << com6;
    EXPECT_EQ(Slurp(dir_ + "/paths"), "COM5 " + com5 + "\nCOM6 " + com6 + "\n");

    EXPECT_EQ(LinkTarget(links_ + "/COM5"), com5);
    EXPECT_EQ(LinkTarget(links_ + "/COM6"), com6);
    for (int com = 1; com <= 32; ++com) {
        // COM5 and COM6 are the modems and COM10 is the foreign file. Every other name up to COM32
        // must be a directory, even COM9, whose stale link has to give way.
        if (com == 5 || com == 6 || com == 10) continue;
        EXPECT_TRUE(IsDir(links_ + "/COM" + std::to_string(com))) << com;
    }
    EXPECT_EQ(Slurp(links_ + "/COM10"), "not ours");
    EXPECT_FALSE(Exists(links_ + "/COM33"));

    ModemLine line(links_ + "/COM5");
    ASSERT_TRUE(line.IsOpen());
    line.Write("AT\r");
    // The modem echoes the command with its carriage return, and its answer follows between line
    // breaks.
    EXPECT_EQ(line.ReadUntil("OK\r\n", 10000), "AT\r\r\nOK\r\n");

    // One child process per modem holds its pty. They are listed before the signal, because once
    // the simulator has ended they can no longer be found by their parent.
    const std::vector<pid_t> holders = ChildrenOf(sim->Pid());
    EXPECT_EQ(holders.size(), 2u);

    ASSERT_EQ(kill(sim->Pid(), SIGTERM), 0);
    EXPECT_EQ(sim->Wait(15000), 0);
    // The line was kept open across the simulator's end, so the hang-up is seen as a host with an
    // open port would see it.
    EXPECT_TRUE(line.WaitHangup(10000));
    for (pid_t holder : holders) EXPECT_TRUE(Gone(holder)) << holder;
    EXPECT_FALSE(Exists(links_ + "/COM5"));
    EXPECT_FALSE(Exists(links_ + "/COM6"));
    EXPECT_FALSE(Exists(links_ + "/COM1"));
    // The directory that took the place of the stale link was the simulator's own, so it goes too,
    // while the COM11 made by the test stays.
    EXPECT_FALSE(Exists(links_ + "/COM9"));
    EXPECT_TRUE(IsDir(links_ + "/COM11"));  // was there before
    EXPECT_EQ(Slurp(links_ + "/COM10"), "not ours");
    EXPECT_FALSE(Exists(dir_ + "/ready"));
    // The record is meant to be read afterwards, so unlike the ready file it stays.
    EXPECT_NE(Slurp(dir_ + "/record.jsonl").find("{\"com\":5,\"type\":\"command\",\"text\":\"AT\"}\n"),
              std::string::npos);
}

// No other process can make a simulated modem its controlling terminal, so none is hung
// up over and over when the modem goes away (Wine's server opens ports without O_NOCTTY).
TEST_F(ModemSimLaunchTest, NoOtherProcessGetsTheModemAsItsTerminal) {
    auto sim = Start();
    const std::string slave = ready_["COM5"];
    pid_t child = fork();
    ASSERT_GE(child, 0);
    // The child leaves only through _exit. A normal return would run the destructor of its copy of
    // sim and kill the simulator that the parent is still testing.
    if (child == 0) {
        if (setsid() < 0) _exit(3);
        // Opening without O_NOCTTY may already make the slave this session's terminal, and the
        // ioctl below then asks for it outright. Either way success gives 1 and a refusal 0, while
        // 3 and 4 mean that the attempt itself could not be made.
        int fd = open(slave.c_str(), O_RDWR);  // a session leader without a terminal
        if (fd < 0) _exit(4);
        _exit(ioctl(fd, TIOCSCTTY, 0) == 0 ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the slave became another session's terminal";
    EXPECT_EQ(Control("quit"), "OK");
    EXPECT_EQ(sim->Wait(15000), 0);
}

TEST_F(ModemSimLaunchTest, HungUpModemIsGoneAndItsComPortCannotBeOpened) {
    auto sim = Start();
    ModemLine line(links_ + "/COM6");
    ASSERT_TRUE(line.IsOpen());
    EXPECT_EQ(Control("mode 6 hangup"), "OK");
    EXPECT_TRUE(line.WaitHangup(10000));
    // A directory now stands where the link was. It cannot be opened for writing, so a host that
    // tries the port gets an error.
    EXPECT_TRUE(IsDir(links_ + "/COM6"));
    EXPECT_FALSE(ModemLine(links_ + "/COM6").IsOpen());
    EXPECT_EQ(Control("mode 6 normal"), "ERR COM6 has hung up");
    EXPECT_NE(Slurp(dir_ + "/record.jsonl").find("{\"com\":6,\"type\":\"hangup\"}"), std::string::npos);

    // Hanging up one modem must not disturb its neighbour, which still answers.
    ModemLine other(links_ + "/COM5");  // the other modem lives on
    other.Write("AT\r");
    EXPECT_EQ(other.ReadUntil("OK\r\n", 10000), "AT\r\r\nOK\r\n");
    EXPECT_EQ(Control("quit"), "OK");
    EXPECT_EQ(sim->Wait(15000), 0);
    EXPECT_FALSE(Exists(links_ + "/COM6"));
}

// A modem plugged in again after its hang-up: a new pty behind the same link, a modem just
// powered on, and the ready file names the new pty; what its storage held is still there,
// as on a SIM. A replug of a modem that has not hung up hangs it up first.
TEST_F(ModemSimLaunchTest, ReplugGivesANewDeviceBehindTheSameLink) {
    auto sim = Start();
    ModemLine line(links_ + "/COM6");
    ASSERT_TRUE(line.IsOpen());
    // Echo is switched off so that its return after the replug proves a newly started modem. This
    // command is itself still echoed.
    line.Write("ATE0\r");
    EXPECT_EQ(line.ReadUntil("OK\r\n", 10000), "ATE0\r\r\nOK\r\n");
    ASSERT_EQ(Control("deliver 6 text=Hi"), "OK 1");
    ASSERT_EQ(Control("mode 6 hangup"), "OK");
    EXPECT_TRUE(line.WaitHangup(10000));
    ASSERT_TRUE(IsDir(links_ + "/COM6"));

    EXPECT_EQ(Control("replug 6"), "OK");
    const std::string second = LinkTarget(links_ + "/COM6");
    ASSERT_EQ(second.compare(0, 9, "/dev/pts/"), 0) << second;
    // The file is read again here, because ready_ still names the pty from before the replug.
    EXPECT_NE(Slurp(dir_ + "/ready").find("COM6=" + second + "\n"), std::string::npos);
    ModemLine again(links_ + "/COM6");
    ASSERT_TRUE(again.IsOpen());
    again.Write("AT\r");
    EXPECT_EQ(again.ReadUntil("OK\r\n", 10000), "AT\r\r\nOK\r\n") << "echo on again: a fresh modem";
    // The one message in use was delivered before the hang-up, so the storage has outlived the
    // device.
    EXPECT_EQ(Control("storage 6"), "OK used 1 size 30 1");
    EXPECT_EQ(Control("mode 6 slow 1"), "OK");

    EXPECT_EQ(Control("replug 6"), "OK");
    // This modem had not hung up, so the replug itself must end the line that is still open on it.
    EXPECT_TRUE(again.WaitHangup(10000));
    // The new pty may be given a number that has just become free, so only the presence of a link
    // is checked, not a different name.
    EXPECT_NE(LinkTarget(links_ + "/COM6"), "");
    EXPECT_EQ(Control("replug 7"), "ERR no modem on COM 7");
    EXPECT_EQ(Control("replug"), "ERR usage: replug <com>");
    const std::string record = Slurp(dir_ + "/record.jsonl");
    EXPECT_NE(record.find("{\"com\":6,\"type\":\"replug\",\"device\":\"" + second + "\"}"), std::string::npos);
    EXPECT_EQ(Control("quit"), "OK");
    EXPECT_EQ(sim->Wait(15000), 0);
    EXPECT_FALSE(Exists(links_ + "/COM6"));
}

TEST_F(ModemSimLaunchTest, HoldersEndWhenTheSimulatorIsKilled) {
    auto sim = Start();
    const std::vector<pid_t> holders = ChildrenOf(sim->Pid());
    ASSERT_EQ(holders.size(), 2u);
    // SIGKILL cannot be caught, so the simulator has no chance to end its holders; they have to
    // notice its death themselves.
    ASSERT_EQ(kill(sim->Pid(), SIGKILL), 0);
    sim->Wait(15000);
    bool allGone = false;
    // The orphaned holders are not this test's children and cannot be waited for, so they are
    // polled for up to ten seconds.
    for (int i = 0; i < 1000 && !allGone; ++i) {
        allGone = true;
        for (pid_t h : holders) allGone = allGone && Gone(h);
        if (!allGone) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(allGone);
}

// with-modemsim.sh starts it so: a harness killed outright leaves nothing running.
TEST_F(ModemSimLaunchTest, EndsWithItsParentWhenAsked) {
    const std::string ready = dir_ + "/ready";
    pid_t parent = fork();
    ASSERT_GE(parent, 0);
    if (parent == 0) {
        // Allocated and not deleted, because the destructor would kill the simulator. The process
        // in between must end while the simulator is still running.
        SimProcess* sim = new SimProcess({"--exit-with-parent", "--links", links_, "--ready-file", ready});
        for (int i = 0; i < 1000 && !Exists(ready); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        _exit(sim->Pid() > 0 && Exists(ready) ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(parent, &status, 0), parent);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // The simulator is a grandchild and cannot be waited for, so its end is seen from the ready
    // file and the links it removes.
    for (int i = 0; i < 1000 && Exists(ready); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(Exists(ready));
    EXPECT_FALSE(Exists(links_ + "/COM1"));
}

// On Linux the steady clock is the same for all processes, so these times can be compared with the
// stamps in the simulator's record.
long long SteadyUs() {
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

// The number after "key": in a record line, or -1.
long long Field(const std::string& line, const std::string& key) {
    // The quotes belong to the search, so "us" does not match inside "pdu_us". The 3 covers two
    // quotes and the colon: for us, the number starts 5 characters after the match.
    const size_t at = line.find("\"" + key + "\":");
    return at == std::string::npos ? -1 : std::atoll(line.c_str() + at + key.size() + 3);
}

// All 32 COM ports at once, and the stamps that line the record up with a host's clock:
// the command, the PDU's first byte and its Ctrl-Z, in order, within the host's own times.
TEST_F(ModemSimLaunchTest, ThirtyTwoModemsAndARecordWithStamps) {
    auto sim = Start({"--ports", "32", "--first-com", "1", "--stamps"});
    for (int com = 1; com <= 32; ++com) EXPECT_FALSE(ready_["COM" + std::to_string(com)].empty()) << com;
    ModemLine line(ready_["COM32"]);
    ASSERT_TRUE(line.IsOpen());
    line.Write("ATE0\r");
    ASSERT_NE(line.ReadUntil("OK\r\n", 10000).find("OK"), std::string::npos);
    const long long before = SteadyUs();
    // The length leaves out the service centre field. The PDU below is 18 bytes in hex, and its
    // first byte, 00, is that field, so 17 remain.
    line.Write("AT+CMGS=017\r");
    ASSERT_NE(line.ReadUntil("> ", 10000).find("> "), std::string::npos);
    line.Write("001100099121436587F90008010400480069\x1a");
    ASSERT_NE(line.ReadUntil("OK\r\n", 10000).find("+CMGS: 1"), std::string::npos);
    const long long after = SteadyUs();
    // The simulator is ended before the record is read, so that all its lines have been written.
    ASSERT_EQ(kill(sim->Pid(), SIGTERM), 0);
    EXPECT_EQ(sim->Wait(15000), 0);

    std::istringstream record(Slurp(dir_ + "/record.jsonl"));
    long long command = -1, pduBegun = -1, pduEnded = -1;
    for (std::string entry; std::getline(record, entry);) {
        EXPECT_GT(Field(entry, "us"), 0) << entry;
        if (entry.find("\"com\":32,\"type\":\"command\",\"text\":\"AT+CMGS=017\"") != std::string::npos)
            command = Field(entry, "us");
        if (entry.find("\"com\":32,\"type\":\"sms\"") != std::string::npos) {
            pduBegun = Field(entry, "pdu_us");
            pduEnded = Field(entry, "us");
        }
    }
    // The chain also catches a missing entry: its stamp would still be -1, which is less than the
    // time before it.
    EXPECT_LE(before, command);
    EXPECT_LE(command, pduBegun);
    EXPECT_LE(pduBegun, pduEnded);
    EXPECT_LE(pduEnded, after);
}

}  // namespace
