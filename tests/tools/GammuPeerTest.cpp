// Peer test: Debian's gammu, a real AT-modem client, sends messages through the
// simulator; the simulator's record must show the number and the text that gammu was
// given. Skipped (exit code 77) when gammu is not installed.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "SimClient.h"

extern char** environ;

namespace {

constexpr int kCom = 1;

std::string FindGammu() {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        std::string candidate = dirs.substr(start, end - start) + "/gammu";
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
        start = end + 1;
    }
    return std::string();
}

class GammuPeerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        char dir[] = "/tmp/gammupeer.XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        dir_ = dir;
        std::ofstream(dir_ + "/gammurc") << "[gammu]\ndevice = " << SimClient::DevicePath(kCom)
                                         << "\nconnection = at\nlogformat = textall\nlogfile = " << dir_
                                         << "/gammu.log\n";
    }
    static void TearDownTestSuite() {
        std::remove((dir_ + "/gammurc").c_str());
        std::remove((dir_ + "/gammu.log").c_str());
        rmdir(dir_.c_str());
    }
    void SetUp() override {
        ASSERT_TRUE(SimClient::Available());
        ASSERT_TRUE(sim.SetMode(kCom, "normal"));
        sim.Clear();
    }

    // gammu's exit code; its arguments go to it unchanged, in a UTF-8 locale.
    int Gammu(const std::vector<std::string>& args) {
        std::vector<std::string> all = {"timeout", "60", FindGammu(), "-c", dir_ + "/gammurc"};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& a : all) argv.push_back(&a[0]);
        argv.push_back(nullptr);
        std::vector<std::string> env = {"LC_ALL=C.UTF-8", "HOME=" + dir_};
        for (char** e = environ; *e; ++e) {
            std::string v = *e;
            if (v.compare(0, 7, "LC_ALL=") != 0 && v.compare(0, 5, "HOME=") != 0) env.push_back(v);
        }
        std::vector<char*> envp;
        for (std::string& e : env) envp.push_back(&e[0]);
        envp.push_back(nullptr);
        pid_t pid;
        if (posix_spawnp(&pid, "timeout", nullptr, nullptr, argv.data(), envp.data()) != 0) return -1;
        int status = 0;
        waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::string GammuLog() {
        std::ifstream in(dir_ + "/gammu.log");
        std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        return all.size() > 4000 ? all.substr(all.size() - 4000) : all;
    }

    SimClient sim;
    static std::string dir_;
};

std::string GammuPeerTest::dir_;

std::string Repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

TEST_F(GammuPeerTest, RecordShowsWhatGammuSent) {
    struct Row {
        std::string number;
        std::string text;
        std::vector<std::string> options;
        size_t parts;
        int dcs;
        const char* toa;
    };
    const Row rows[] = {
        {"+123456789", "Hi there", {"-unicode"}, 1, 8, "91"},
        {"0123", "Gr\xc3\xbc\xc3\x9f" "e \xe2\x82\xac [x]", {"-unicode"}, 1, 8, "81"},
        {"+49123456789", "Hello [world] {}~ 100\xe2\x82\xac \xc3\xa4\xc3\xb6\xc3\xbc@", {}, 1, 0, "91"},
        {"+4915123456789", Repeat("abcdefghij", 20), {"-unicode", "-len", "200"}, 3, 8, "91"},
        {"+4915123456789", Repeat("0123456789", 30), {"-len", "300"}, 2, 0, "91"},
    };
    for (const Row& row : rows) {
        sim.Clear();
        std::vector<std::string> args = {"sendsms", "TEXT", row.number, "-text", row.text};
        args.insert(args.end(), row.options.begin(), row.options.end());
        ASSERT_EQ(Gammu(args), 0) << row.text << "\n" << GammuLog();
        std::vector<SimRecord> sms = sim.Records(kCom, "sms");
        ASSERT_EQ(sms.size(), row.parts) << row.text;
        std::string text;
        for (const SimRecord& s : sms) {
            EXPECT_TRUE(s.ok) << s.raw;
            EXPECT_TRUE(s.length_ok) << s.raw;
            EXPECT_EQ(s.number, row.number) << s.raw;
            EXPECT_EQ(s.toa, row.toa) << s.raw;
            EXPECT_EQ(s.dcs, row.dcs) << s.raw;
            EXPECT_EQ(s.Field("sca"), "+15550100000") << s.raw;
            EXPECT_EQ(s.Field("udh").empty(), row.parts == 1) << s.raw;
            text += s.text;
        }
        EXPECT_EQ(text, row.text);
    }
}

// gammu learns the service centre from AT+CSCA? and puts it into the PDU.
TEST_F(GammuPeerTest, ServiceCentreComesFromTheModem) {
    ASSERT_TRUE(sim.SetServiceCentre(kCom, "+4917012345678"));
    ASSERT_EQ(Gammu({"sendsms", "TEXT", "+123456789", "-text", "Hi"}), 0) << GammuLog();
    ASSERT_TRUE(sim.SetServiceCentre(kCom, "+15550100000"));
    std::vector<SimRecord> sms = sim.Records(kCom, "sms");
    ASSERT_EQ(sms.size(), 1u);
    EXPECT_EQ(sms[0].Field("sca"), "+4917012345678");
}

// A refusal reaches gammu as a failure, not as a sent message.
TEST_F(GammuPeerTest, RefusedMessageFailsInGammu) {
    ASSERT_TRUE(sim.SetMode(kCom, "cms 500"));
    EXPECT_NE(Gammu({"sendsms", "TEXT", "+123456789", "-text", "Hi"}), 0);
    ASSERT_TRUE(sim.SetMode(kCom, "normal"));
    std::vector<SimRecord> sms = sim.Records(kCom, "sms");
    ASSERT_EQ(sms.size(), 1u);
    EXPECT_EQ(sms[0].answer, "+CMS ERROR: 500");
}

}  // namespace

int main(int argc, char** argv) {
    if (FindGammu().empty()) {
        std::printf("gammu is not installed (Debian package gammu): peer test skipped\n");
        return 77;
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
