// Peer test: Debian's gammu, a real AT-modem client, sends messages through the
// simulator; the simulator's record must show the number and the text that gammu was
// given. And gammu reads the simulator's storage: the messages that the deliver command
// brought must show decoded as they were given. Skipped (exit code 77) when gammu is not
// installed.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "SimClient.h"

// The child's environment is built from this array, so that the entries which Gammu() does not
// replace are passed on.
extern char** environ;

namespace {

constexpr int kCom = 1;

// Walks PATH and returns the full path of the first executable gammu, or an empty string when
// there is none. main takes the empty string as the sign to skip, and Gammu() runs the path that
// comes back.
std::string FindGammu() {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    // Each round takes one directory up to the next colon or the end. With "/usr/bin:/bin", 13
    // characters long, the colon at 8 gives /usr/bin/gammu, then start 9 gives /bin/gammu, and
    // start 14 ends the loop.
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        std::string candidate = dirs.substr(start, end - start) + "/gammu";
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
        start = end + 1;
    }
    return std::string();
}

// The directory with gammu's configuration and log is shared by the whole suite, while each test
// has its own SimClient. All the tests use the one modem kCom, so whatever a test changes there
// beyond the mode and the record stays for the next one.
class GammuPeerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // mkdtemp writes the final name over the X's, so this must be a writable array and not a
        // pointer to a literal.
        char dir[] = "/tmp/gammupeer.XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        dir_ = dir;
        // The stream is a temporary that closes at the end of this statement, so the configuration
        // is complete on disk before the first gammu starts.
        std::ofstream(dir_ + "/gammurc") << "[gammu]\ndevice = " << SimClient::DevicePath(kCom)
                                         << "\nconnection = at\nlogformat = textall\nlogfile = " << dir_
                                         << "/gammu.log\n";
    }
    static void TearDownTestSuite() {
        std::remove((dir_ + "/gammurc").c_str());
        std::remove((dir_ + "/gammu.log").c_str());
        // rmdir removes only an empty directory. The two files above go first, and the tests and
        // Gammu() remove the other files they put here.
        rmdir(dir_.c_str());
    }
    void SetUp() override {
        ASSERT_TRUE(SimClient::Available());
        // Undoes a mode such as "cms 500" that an earlier test may have left behind. The storage
        // and the service centre are not reset here; the tests that change them see to that
        // themselves.
        ASSERT_TRUE(sim.SetMode(kCom, "normal"));
        sim.Clear();
    }

    // gammu's exit code; its arguments go to it unchanged, in a UTF-8 locale. With output,
    // what it printed.
    int Gammu(const std::vector<std::string>& args, std::string* output = nullptr) {
        // timeout ends a gammu that hangs after 60 seconds and then exits with 124, which the
        // callers see as a failure. Otherwise it hands on gammu's own exit code.
        std::vector<std::string> all = {"timeout", "60", FindGammu(), "-c", dir_ + "/gammurc"};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        // The pointers lead into the strings of all, so all must not grow or change from here
        // until the spawn. The same goes for env and envp below.
        for (std::string& a : all) argv.push_back(&a[0]);
        argv.push_back(nullptr);
        std::vector<std::string> env = {"LC_ALL=C.UTF-8", "HOME=" + dir_};
        for (char** e = environ; *e; ++e) {
            std::string v = *e;
            // The inherited LC_ALL and HOME are dropped, so each name occurs once and the values
            // set above are the ones that count.
            if (v.compare(0, 7, "LC_ALL=") != 0 && v.compare(0, 5, "HOME=") != 0) env.push_back(v);
        }
        std::vector<char*> envp;
        for (std::string& e : env) envp.push_back(&e[0]);
        envp.push_back(nullptr);
        const std::string printed = dir_ + "/stdout";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Only standard output is redirected, and only when the caller wants it; otherwise gammu
        // prints where the test prints.
        if (output) posix_spawn_file_actions_addopen(&actions, 1, printed.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        pid_t pid;
        // posix_spawnp returns the error number itself, so the result is compared with 0 and errno
        // is not consulted.
        const int spawned = posix_spawnp(&pid, "timeout", &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0) return -1;
        int status = 0;
        // The file is read only after this wait, when everything gammu printed is in it.
        waitpid(pid, &status, 0);
        if (output) {
            *output = ReadFile(printed);
            std::remove(printed.c_str());
        }
        // An end by a signal gives -1, like a failed start above; no exit code can be mistaken for
        // it, since those are 0 to 255.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    static std::string ReadFile(const std::string& path) {
        std::ifstream in(path);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

    std::string GammuLog() {
        std::ifstream in(dir_ + "/gammu.log");
        std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // The log goes into failure messages, so only its last 4000 bytes are kept, where the
        // latest run has written.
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
        // How many messages the text must be split into. A part of a long UCS-2 text holds 67
        // characters, so 200 make 67 + 67 + 66, three parts; a 7-bit part holds 153, so 300 make
        // 153 + 147, two parts.
        size_t parts;
        // The data coding scheme: 8 is UCS-2, which -unicode asks for, and 0 is the 7-bit default
        // alphabet.
        int dcs;
        // The type of address in hex: 91 for an international number, given with a plus, and 81
        // for one without.
        const char* toa;
    };
    // The text is UTF-8 written as bytes. The literal is broken before the "e" because a hex
    // escape takes in every hex digit that follows, and \x9fe would be one number too large for a
    // char.
    const Row rows[] = {
        {"+123456789", "Hi there", {"-unicode"}, 1, 8, "91"},
        {"0123", "Gr\xc3\xbc\xc3\x9f" "e \xe2\x82\xac [x]", {"-unicode"}, 1, 8, "81"},
        {"+49123456789", "Hello [world] {}~ 100\xe2\x82\xac \xc3\xa4\xc3\xb6\xc3\xbc@", {}, 1, 0, "91"},
        {"+4915123456789", Repeat("abcdefghij", 20), {"-unicode", "-len", "200"}, 3, 8, "91"},
        {"+4915123456789", Repeat("0123456789", 30), {"-len", "300"}, 2, 0, "91"},
    };
    for (const Row& row : rows) {
        // The record is emptied for each row, so the count of messages below belongs to this row
        // alone.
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
            // A user data header must be there exactly when the text was split, since it carries
            // the numbering of the parts.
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
    // Put back before the record is checked, because RecordShowsWhatGammuSent expects this number
    // and SetUp does not restore it.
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
    // The refused message is still in the record, together with the answer the modem gave to it.
    ASSERT_EQ(sms.size(), 1u);
    EXPECT_EQ(sms[0].answer, "+CMS ERROR: 500");
}

// gammu getallsms reads every slot of the storage (AT+CMGL) and decodes each PDU: the
// senders of each kind, the time stamps with their zones, the 7-bit alphabet with its
// extension table, UCS-2 with a surrogate pair, 8-bit data, the parts of concatenated
// messages in the order they came, and a status report for a message sent with -report.
TEST_F(GammuPeerTest, GetallsmsShowsTheDeliveredMessagesDecoded) {
    // The listing is compared slot by slot from location 1, so nothing from an earlier test may be
    // in the storage.
    ASSERT_TRUE(sim.EmptyStorage(kCom));
    ASSERT_TRUE(sim.SetReports(kCom, 0, 0));
    SimDelivery extension;
    extension.from = "+4915123456789";
    extension.text = "[\xe2\x82\xac] {Hi}";
    extension.scts = "2026-07-08T09:10:11+02:00";
    // The sender is a name instead of a number, and the emoji lies outside the 16-bit range, so it
    // takes two UTF-16 units.
    SimDelivery surrogate;
    surrogate.from = "Morvik AG";
    surrogate.text = "a\xf0\x9f\x98\x80 \xc3\xbc";
    surrogate.scts = "2026-12-31T23:59:59-05:30";
    SimDelivery data;
    data.from = "01701234";
    data.data = "00FF7F80";
    data.scts = "2026-01-02T03:04:05+00:00";
    // Ten characters in two parts are "abcde" and "fghij", and part 2 arrives first. Sender and
    // time are left at SimDelivery's defaults, which the expected rows below spell out.
    SimDelivery eightBitParts;
    eightBitParts.text = "abcdefghij";
    eightBitParts.parts = 2;
    eightBitParts.reference = 7;
    eightBitParts.order = {2, 1};
    SimDelivery sixteenBitParts;
    sixteenBitParts.text = "\xc3\xa4\xc3\xb6\xc3\xbc";
    // These letters are in the 7-bit alphabet too, so UCS-2 has to be asked for. The reference
    // 0x1234 appears in gammu's listing in decimal, as 4660.
    sixteenBitParts.coding = "ucs2";
    sixteenBitParts.parts = 3;
    sixteenBitParts.refBits = 16;
    sixteenBitParts.reference = 0x1234;
    sixteenBitParts.order = {3, 1, 2};
    for (const SimDelivery* d : {&extension, &surrogate, &data, &eightBitParts, &sixteenBitParts})
        ASSERT_GT(sim.Deliver(kCom, *d), 0) << d->Words();
    ASSERT_EQ(Gammu({"sendsms", "TEXT", "+123456789", "-text", "Hi", "-report"}), 0) << GammuLog();
    // Three single messages, two parts and three parts make eight, and the status report for the
    // message just sent is the ninth. The listing is taken only once the report is stored.
    ASSERT_TRUE(sim.WaitFor([&](const std::vector<SimRecord>&) { return sim.StoredIndexes(kCom).size() == 9; }, 5000));

    std::string listing;
    ASSERT_EQ(Gammu({"getallsms"}, &listing), 0) << GammuLog();
    std::vector<std::string> blocks;  // one per location, from 1
    // Cuts the listing into one block per message. A later block begins only where "Location "
    // starts a line, and next + 1 steps over that line break.
    for (size_t at = listing.find("Location "); at != std::string::npos;) {
        const size_t next = listing.find("\nLocation ", at);
        blocks.push_back(listing.substr(at, next == std::string::npos ? std::string::npos : next - at));
        at = next == std::string::npos ? next : next + 1;
    }
    // This must stop the test on a mismatch, because the loop below indexes blocks by the nine
    // rows.
    ASSERT_EQ(blocks.size(), 9u) << listing;
    struct Row {
        std::vector<std::string> lines;
    };
    const std::string remote = "Remote number        : ", sent = "Sent                 : ";
    const std::string header = "User Data Header     : Concatenated (linked) message, ";
    // The rows follow the order of delivery, so part 2 stands before part 1. The texts include the
    // line breaks around them: "\nfghij\n" does not match inside an unsplit "abcdefghij".
    const Row rows[] = {
        {{remote + "\"+4915123456789\"", sent + "Wed Jul  8 09:10:11 2026 +0200", "Default GSM alphabet",
          "\n[\xe2\x82\xac] {Hi}\n"}},
        {{remote + "\"Morvik AG\"", sent + "Thu Dec 31 23:59:59 2026 -0530", "Unicode",
          "\na\xf0\x9f\x98\x80 \xc3\xbc\n"}},
        {{remote + "\"01701234\"", sent + "Fri Jan  2 03:04:05 2026 +0000", "Coding               : 8-bit"}},
        {{remote + "\"+491701234567\"", sent + "Fri Jan  2 03:04:05 2026 +0100", header + "ID (8 bit) 7, part 2 of 2",
          "\nfghij\n"}},
        {{header + "ID (8 bit) 7, part 1 of 2", "\nabcde\n"}},
        {{"Unicode", header + "ID (16 bit) 4660, part 3 of 3", "\n\xc3\xbc\n"}},
        {{header + "ID (16 bit) 4660, part 1 of 3", "\n\xc3\xa4\n"}},
        {{header + "ID (16 bit) 4660, part 2 of 3", "\n\xc3\xb6\n"}},
        {{"SMS status report", remote + "\"+123456789\"", "Delivery status      : Delivered"}},
    };
    for (size_t i = 0; i < std::size(rows); ++i)
        for (const std::string& expected : rows[i].lines)
            EXPECT_NE(blocks[i].find(expected), std::string::npos) << "location " << i + 1 << ": " << expected
                                                                   << "\n" << blocks[i];

    // getallsms shows no 8-bit data; gammu's backup of the storage has it in hex (and
    // deletes what it saved, with -yes).
    const std::string backup = dir_ + "/sms.backup";
    ASSERT_EQ(Gammu({"backupsms", backup, "-yes"}), 0) << GammuLog();
    const std::string saved = ReadFile(backup);
    std::remove(backup.c_str());
    const size_t text = saved.find("Text00 = 00FF7F80");
    EXPECT_NE(text, std::string::npos) << saved;
    // Both searches start at the data's own entry, and equal positions mean that the first coding
    // named after it is 8bit, not that of a later message.
    EXPECT_EQ(saved.find("Coding = ", text), saved.find("Coding = 8bit", text)) << saved;
    ASSERT_TRUE(sim.EmptyStorage(kCom));
}

}  // namespace

// The check comes before any test runs, because without gammu each of them would fail instead of
// being skipped.
int main(int argc, char** argv) {
    if (FindGammu().empty()) {
        std::printf("gammu is not installed (Debian package gammu): peer test skipped\n");
        return 77;
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
