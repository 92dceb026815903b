// morvik-bench: the library's engine modes against the modem simulator, and gammu through
// the same simulator. Each command prints one tab-separated result line on stdout (and what
// it is doing on stderr); bench/run.sh runs them all and draws the figures.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "Clock.h"
#include "GammuRunner.h"
#include "GammuSmsd.h"
#include "LibraryHost.h"
#include "ProcCpu.h"
#include "SimControl.h"
#include "SimFiles.h"
#include "Stats.h"

namespace {

const char* const Usage = R"(Usage: morvik-bench COMMAND [--option value ...]

Every command needs --ready FILE, the ready file of a running morvik-modemsim.
Library commands also take --library PATH (libmorvik.so.1) and --mode MODE: classic,
classic-port, fast or fast-port ([Engine] Pacing=1/0 with WorkerPerPort=0/1).

  piece  --count N [--record FILE]
         N pieces of 70 bytes on port 0, one after another: SendSms until the outcome,
         and the CPU time of the library's threads per piece. With the simulator's
         record (started with --stamps), where the time went.
  rate   --ports N --per-port K [--cap-s S]
         N*K pieces queued round-robin on ports 0..N-1 at once: messages per minute,
         from the first SendSms to the last outcome (at most S seconds, default 60).
  cpu    --ports N --idle-s S --messages K
         N ports open and nothing queued for S seconds: the CPU share of the library's
         threads; then K pieces round-robin: their CPU time per message.
  mute   --busy N --queued K
         port 0 mute (the simulator set to answer its next K PDUs "mute"), ports 1..N
         answering: K one-piece messages for port 0 queued, then one for each busy port;
         how long the busy ports' messages took, from their SendSms to their outcome.
  receive  --count N --idle-s S --record FILE
         [Receive] Enabled=1, port 0 open and nothing coming for S seconds: the host
         process's CPU share (from /proc); then N messages delivered to COM1 one after
         another, a pause of 0.2 to 0.5 s before each: the time from the modem's +CMTI
         (the record's stamp) until GetSmsReceived handed the message over, and until
         the modem had the AT+CMGR that read it.
  gammu-receive  --smsd PATH --receive-frequency F --count N --idle-s S --record FILE
         gammu-smsd on COM1 (files backend; [smsd] ReceiveFrequency F seconds, or its
         default, 15, when F is 0): its idle CPU share over S seconds, then N deliveries
         as above, each after a pause of 0.3 s to 0.3 s + its polling period: the time
         from the +CMTI until the message's file is in its inbox.
  gammu-piece  --gammu PATH --count N [--record FILE]
         N runs of "gammu sendsms" on COM1, each a whole process; then one gammu
         batch of N messages: the time between its messages (needs the record).
  gammu-rate   --gammu PATH --ports N --per-port K [--record FILE]
         one gammu batch process per modem COM1..COMN, K messages each, all at once.
)";

const std::string Phone = "+4915551234567";

// The options of a command line as name and value texts. Names are not checked against the
// command, so one it does not know is stored and simply not read.
class Args {
public:
    bool Parse(int argc, char** argv, int from)
    {
        // Options come in pairs: "--count 5" is stored as count with the value 5. A name given
        // twice keeps its last value, and a name without a value is refused.
        for (int i = from; i < argc; i += 2) {
            const std::string key = argv[i];
            if (key.compare(0, 2, "--") != 0 || i + 1 >= argc) {
                std::fprintf(stderr, "morvik-bench: bad option %s\n", key.c_str());
                return false;
            }
            Values[key.substr(2)] = argv[i + 1];
        }
        return true;
    }
    std::string Text(const std::string& key, const std::string& fallback = std::string()) const
    {
        const auto found = Values.find(key);
        return found == Values.end() ? fallback : found->second;
    }
    // The fallback stands in for an absent option and for an empty value.
    int Int(const std::string& key, int fallback) const
    {
        const std::string text = Text(key);
        return text.empty() ? fallback : std::atoi(text.c_str());
    }

private:
    std::map<std::string, std::string> Values;
};

// 70 bytes of ASCII without blanks (gammu's batch files split at them), numbered.
std::string PieceText(int number)
{
    char head[32];
    std::snprintf(head, sizeof head, "Benchmark-piece-%05d-", number);
    std::string text = head;
    // The head has 22 characters for numbers up to 99999, so 48 letters follow: a to z once, then
    // a to v. Keeping the length fixed keeps each message at one piece of the same size.
    for (int i = 0; text.size() < 70; ++i) text += static_cast<char>('a' + i % 26);
    return text;
}

double Ms(int64_t us) { return static_cast<double>(us) / 1000.0; }

// The tab comes first, so that the result can be appended to a line as one more column.
std::string Field(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "\t%.3f", value);
    return text;
}

// The columns are name, mode, count, median, 10th percentile, 90th percentile and mean. What more
// holds has to bring its own leading tab, as Field does.
void PrintStats(const char* what, const std::string& mode, const Stats& s, const std::string& more = std::string())
{
    std::printf("%s\t%s\t%zu\t%.2f\t%.2f\t%.2f\t%.2f%s\n", what, mode.c_str(), s.Count, s.Median, s.Low, s.High,
                s.Mean, more.c_str());
    std::fflush(stdout);
}

// Returns the exit status 1, so that a command can report and leave in one statement.
int Fail(const std::string& why)
{
    std::fprintf(stderr, "morvik-bench: %s\n", why.c_str());
    return 1;
}

// The shared start of the library commands: modems from the ready file, settings and library
// loaded, then ports 0 to ports-1 opened. There is no default for --mode; an empty one is refused
// by Load as unknown.
bool LoadHost(LibraryHost& host, const Args& args, int ports, std::string& error, bool receive = false)
{
    const auto devices = SimFiles::ReadDevices(args.Text("ready"));
    if (devices.empty()) {
        error = "no modems in the ready file " + args.Text("ready");
        return false;
    }
    if (!host.Load(args.Text("library", "libmorvik.so.1"), args.Text("mode"), devices, error, receive)) return false;
    // Taken after Load, so the time printed is that of the openings alone. They run in parallel,
    // so it is close to that of the slowest port.
    const int64_t start = BenchClock::NowUs();
    if (!host.OpenPorts(ports, error)) return false;
    std::fprintf(stderr, "morvik-bench: %s: %d port(s) open in %.1f s\n", args.Text("mode").c_str(), ports,
                 Ms(BenchClock::NowUs() - start) / 1000.0);
    return true;
}

// One piece, SendSms until its outcome; the two times, false when it was not sent.
bool SendAndWait(LibraryHost& host, int number, int64_t& queued, int64_t& ended)
{
    // The clock is read before Send, so the call itself is part of the measured time.
    queued = BenchClock::NowUs();
    if (!host.Send(0, number, Phone, PieceText(number))) return false;
    LibraryHost::Outcome outcome;
    // Polled every 100 us, which bounds how finely the end is seen, and given up 120 s after the
    // queueing. The tag is not compared, since only one piece is under way at a time.
    if (!host.WaitOutcome(outcome, 100, queued + 120 * 1000000LL)) return false;
    ended = outcome.ReadUs;
    return outcome.Result == 1;
}

// Where the time of each piece went, from the simulator's stamps: the queueing until
// AT+CMGS is at the modem, from there to the PDU's first byte (the prompt's round trip,
// or the classic pause), the PDU's hand-offs, and the answer until the host has the outcome.
void PrintPhases(const std::string& mode, const std::string& recordFile,
                 const std::vector<std::pair<int64_t, int64_t>>& spans)
{
    const std::vector<SimFiles::Entry> record = SimFiles::ReadRecord(recordFile);
    std::vector<double> command, turn, pdu, answer;
    // Each span is one piece, from its SendSms to its outcome. The stamps can be compared with it
    // directly because both come from the monotonic clock.
    for (const auto& span : spans) {
        const SimFiles::Entry* cmgs = nullptr;
        const SimFiles::Entry* sms = nullptr;
        for (const SimFiles::Entry& e : record) {
            // Pieces go out one at a time on port 0, whose modem is COM1, so what is stamped there
            // within the span belongs to this piece. If several lines fit, the last one is kept.
            if (e.Com != 1 || e.Us < span.first || e.Us > span.second) continue;
            if (e.Type == "command" && e.Text.compare(0, 8, "AT+CMGS=") == 0) cmgs = &e;
            if (e.Type == "sms") sms = &e;
        }
        // A piece without the full set of stamps is left out, so the printed count can be lower
        // than the number of pieces sent.
        if (cmgs == nullptr || sms == nullptr || sms->PduUs < 0) continue;
        // The four parts add up to the span. With a span from 1000 to 9000 us, AT+CMGS at 1500,
        // the PDU's first byte at 3000 and the sms line at 8000, they are 0.5, 1.5, 5 and 1 ms.
        command.push_back(Ms(cmgs->Us - span.first));
        turn.push_back(Ms(sms->PduUs - cmgs->Us));
        pdu.push_back(Ms(sms->Us - sms->PduUs));
        answer.push_back(Ms(span.second - sms->Us));
    }
    if (command.empty()) {
        std::fprintf(stderr, "morvik-bench: no stamps in %s (start the simulator with --stamps)\n",
                     recordFile.c_str());
        return;
    }
    // Each column is a median of its own, so the four printed values need not add up to the median
    // of the whole.
    std::printf("phases\t%s\t%zu\t%.2f\t%.2f\t%.2f\t%.2f\n", mode.c_str(), command.size(), Stats::Of(command).Median,
                Stats::Of(turn).Median, Stats::Of(pdu).Median, Stats::Of(answer).Median);
    std::fflush(stdout);
}

// Measures single pieces one after another, with never more than one queued. An early return is
// enough on failure, as the host's destructor shuts the library down.
int Piece(const Args& args)
{
    LibraryHost host;
    std::string error;
    if (!LoadHost(host, args, 1, error)) return Fail(error);
    int64_t queued = 0, ended = 0;
    // A first piece is sent outside the statistics, so that one-time work after the opening does
    // not count; the CPU reading below starts after it.
    if (!SendAndWait(host, 0, queued, ended)) return Fail("the first piece was not sent");
    std::vector<double> ms;
    std::vector<std::pair<int64_t, int64_t>> spans;
    const int count = args.Int("count", 10);
    const int64_t cpu = BenchClock::OtherThreadsCpuUs();
    for (int i = 1; i <= count; ++i) {
        if (!SendAndWait(host, i, queued, ended)) return Fail("piece " + std::to_string(i) + " was not sent");
        ms.push_back(Ms(ended - queued));
        spans.emplace_back(queued, ended);
    }
    // Read before Shutdown, so the library's closing work is not charged to the pieces.
    const double cpuPerPiece = Ms(BenchClock::OtherThreadsCpuUs() - cpu) / count;
    host.Shutdown();
    PrintStats("piece", args.Text("mode"), Stats::Of(ms), Field(cpuPerPiece));
    if (!args.Text("record").empty()) PrintPhases(args.Text("mode"), args.Text("record"), spans);
    return 0;
}

// Measures throughput: the whole load is queued first, and the outcomes are collected afterwards
// in whatever order they end.
int Rate(const Args& args)
{
    const int ports = args.Int("ports", 1);
    const int total = ports * args.Int("per-port", 4);
    LibraryHost host;
    std::string error;
    if (!LoadHost(host, args, ports, error)) return Fail(error);
    const int64_t start = BenchClock::NowUs();
    for (int i = 0; i < total; ++i) {
        // i % ports deals the pieces out in turn: with 3 ports, pieces 0, 3 and 6 go to port 0.
        // The number serves as the tag too.
        if (!host.Send(i % ports, i, Phone, PieceText(i))) return Fail("SendSms refused a piece");
    }
    // Counted from before the first SendSms, so the time spent queueing uses up part of the cap.
    const int64_t deadline = start + static_cast<int64_t>(args.Int("cap-s", 60)) * 1000000;
    int sent = 0;
    int64_t last = start;
    LibraryHost::Outcome outcome;
    // Ends when each piece has an outcome or at the deadline. A failed piece counts as ended, but
    // neither as sent nor towards the time of the last success.
    for (int ended = 0; ended < total && host.WaitOutcome(outcome, 1000, deadline); ++ended) {
        if (outcome.Result != 1) continue;
        ++sent;
        last = outcome.ReadUs;
    }
    host.Shutdown();
    const double seconds = Ms(last - start) / 1000.0;
    // The rate covers successful pieces only: 32 sent in 12 s give 160 per minute. When none was
    // sent, last is still start and the rate is printed as 0.
    std::printf("rate\t%s\t%d\t%d\t%d\t%.2f\t%.1f\n", args.Text("mode").c_str(), ports, sent, total, seconds,
                seconds > 0 ? sent * 60.0 / seconds : 0.0);
    return 0;
}

// Takes three readings of CPU time and wall time: the first two enclose the idle stretch, the last
// two the work on the messages.
int Cpu(const Args& args)
{
    const int ports = args.Int("ports", 32);
    const int messages = args.Int("messages", 32);
    LibraryHost host;
    std::string error;
    if (!LoadHost(host, args, ports, error)) return Fail(error);
    // A second of rest keeps what is left of the opening out of the idle reading.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const int64_t cpu0 = BenchClock::OtherThreadsCpuUs(), wall0 = BenchClock::NowUs();
    std::this_thread::sleep_for(std::chrono::seconds(args.Int("idle-s", 20)));
    const int64_t cpu1 = BenchClock::OtherThreadsCpuUs(), wall1 = BenchClock::NowUs();
    // Microseconds over microseconds: 20000 us of CPU time in 20 s are 0.001, printed as 0.1 %.
    const double idleShare = static_cast<double>(cpu1 - cpu0) / static_cast<double>(wall1 - wall0);
    for (int i = 0; i < messages; ++i) {
        if (!host.Send(i % ports, i, Phone, PieceText(i))) return Fail("SendSms refused a piece");
    }
    int sent = 0;
    LibraryHost::Outcome outcome;
    // The 10 ms poll is coarser than in the other commands, as the result here is CPU time. The
    // limit is 600 s from the end of the idle stretch.
    for (int ended = 0; ended < messages && host.WaitOutcome(outcome, 10000, wall1 + 600 * 1000000LL); ++ended) {
        if (outcome.Result == 1) ++sent;
    }
    const int64_t cpu2 = BenchClock::OtherThreadsCpuUs(), wall2 = BenchClock::NowUs();
    host.Shutdown();
    // CPU time per message means little when some failed, so a shortfall gives no result line.
    if (sent != messages) return Fail("only " + std::to_string(sent) + " of the pieces were sent");
    std::printf("cpu\t%s\t%d\t%.3f\t%.3f\t%d\t%.2f\n", args.Text("mode").c_str(), ports, idleShare * 100.0,
                Ms(cpu2 - cpu1) / messages, messages, Ms(wall2 - wall1) / 1000.0);
    return 0;
}

// Shows whether a port whose modem stays silent holds up the others. The simulator has to be set
// to mute beforehand, as nothing here does it.
int Mute(const Args& args)
{
    const int busy = args.Int("busy", 1);
    const int queued = args.Int("queued", 4);
    LibraryHost host;
    std::string error;
    // One port more than busy, because port 0 is the mute one.
    if (!LoadHost(host, args, busy + 1, error)) return Fail(error);
    for (int i = 0; i < queued; ++i) {
        if (!host.Send(0, i, Phone, PieceText(i))) return Fail("SendSms refused a piece for the mute port");
    }
    // Read once the mute port's queue is filled. This one start serves all busy ports, so a later
    // port's time includes the SendSms calls before its own.
    const int64_t start = BenchClock::NowUs();
    for (int port = 1; port <= busy; ++port) {
        if (!host.Send(port, 1000 + port, Phone, PieceText(port))) return Fail("SendSms refused a piece");
    }
    std::vector<double> ms;
    LibraryHost::Outcome outcome;
    // Outcomes of port 0 may come in between and are passed over, so the loop counts ms and not
    // the outcomes it reads.
    while (static_cast<int>(ms.size()) < busy && host.WaitOutcome(outcome, 1000, start + 600 * 1000000LL)) {
        if (outcome.Port == 0) continue;
        if (outcome.Result != 1) return Fail("a busy port's message was not sent");
        ms.push_back(Ms(outcome.ReadUs - start));
    }
    host.Shutdown();
    if (static_cast<int>(ms.size()) < busy) return Fail("a busy port's message did not end");
    const Stats stats = Stats::Of(ms);
    // ms holds milliseconds; the division by 1000 prints the median and the slowest in seconds.
    std::printf("mute\t%s\t%d\t%d\t%.1f\t%.1f\n", args.Text("mode").c_str(), busy, queued, stats.Median / 1000.0,
                stats.Max / 1000.0);
    return 0;
}

// The CPU share (% of one core) of a process at rest over the next seconds.
double IdlePercent(pid_t pid, int seconds)
{
    const int64_t cpu0 = ProcCpu::RunNs(pid), wall0 = BenchClock::NowUs();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    // 10 ms of run time over a 20 s wait come out as 0.05 %.
    return ProcCpu::Percent(cpu0, ProcCpu::RunNs(pid), BenchClock::NowUs() - wall0);
}

// The number makes each text different, so the receiving side can tell which delivery it has in
// hand.
std::string ReceiveText(int number)
{
    char text[32];
    std::snprintf(text, sizeof text, "Bench-receive-%03d", number);
    return text;
}

// When a delivery reached the peer: arrival(n, deadlineUs) gives the time the n-th message
// was there, or -1 when it was not by the deadline.
using Arrival = std::function<int64_t(int, int64_t)>;

// count messages delivered to COM1 one after another, each after a pause within
// [gapMinMs, gapMaxMs), spread by the golden ratio so that even a few deliveries fall evenly
// over the phases of the peer's polling:
// the milliseconds from each one's +CMTI, as the record stamps it, to its arrival, and to
// the peer's AT+CMGR (or AT+CMGL) that read it.
bool MeasureDeliveries(const Args& args, int count, int gapMinMs, int gapMaxMs, int64_t boundUs,
                       const Arrival& arrival, std::vector<double>& ms, std::vector<double>& readMs,
                       std::string& error)
{
    SimControl control;
    if (!control.Connect(args.Text("ready"), error)) return false;
    std::vector<int64_t> delivered, arrived;
    for (int n = 1; n <= count; ++n) {
        // The fractional part of n times the golden ratio's: 0.618, 0.236, 0.854 for n = 1, 2, 3.
        // Between 200 and 500 ms that makes pauses of 385, 270 and 456 ms. They are the same in
        // each run, so receivers are compared on equal terms.
        const double phase = std::fmod(n * 0.6180339887, 1.0);
        std::this_thread::sleep_for(std::chrono::milliseconds(gapMinMs + static_cast<int>(phase * (gapMaxMs - gapMinMs))));
        // Read before the command goes out, so the +CMTI stamp of this delivery can't lie before
        // it. The search in the record starts from here.
        const int64_t before = BenchClock::NowUs();
        const std::string reply = control.Command("deliver 1 from=+4915123456789 text=" + ReceiveText(n));
        if (reply.compare(0, 2, "OK") != 0) {
            error = "the simulator answered the delivery with '" + reply + "'";
            return false;
        }
        // Blocks until the message is there, so there is one delivery under way at a time and a
        // +CMTI can be matched by time alone.
        const int64_t at = arrival(n, before + boundUs);
        if (at < 0) {
            error = "delivery " + std::to_string(n) + " did not arrive within " + std::to_string(boundUs / 1000000) + " s";
            return false;
        }
        delivered.push_back(before);
        arrived.push_back(at);
    }
    // The record is read once, after the last delivery, so that reading it does not disturb the
    // timing.
    const std::vector<SimFiles::Entry> record = SimFiles::ReadRecord(args.Text("record"));
    for (size_t i = 0; i < delivered.size(); ++i) {
        const SimFiles::Entry* indication = nullptr;
        for (const SimFiles::Entry& e : record) {
            // The first indicated message on COM1 at or after the delivery. The break matters:
            // later deliveries would fit the condition too.
            if (e.Com == 1 && e.Type == "incoming" && e.Route == "indicated" && e.Us >= delivered[i]) {
                indication = &e;
                break;
            }
        }
        // An indication later than the arrival belongs to another delivery, so it counts as
        // missing.
        if (indication == nullptr || indication->Us > arrived[i]) {
            error = "no stamped +CMTI for delivery " + std::to_string(i + 1) + " in " + args.Text("record") +
                    " (the simulator needs --stamps)";
            return false;
        }
        ms.push_back(Ms(arrived[i] - indication->Us));
        for (const SimFiles::Entry& e : record) {
            // The first read command between the indication and the arrival. A delivery without
            // one is no error; it only leaves readMs shorter than ms.
            if (e.Com == 1 && e.Type == "command" && e.Us >= indication->Us && e.Us <= arrived[i] &&
                (e.Text.compare(0, 8, "AT+CMGR=") == 0 || e.Text.compare(0, 7, "AT+CMGL") == 0)) {
                readMs.push_back(Ms(e.Us - indication->Us));
                break;
            }
        }
    }
    return true;
}

void PrintReceive(const std::string& receiver, const std::vector<double>& ms, const std::vector<double>& readMs,
                  double idlePercent)
{
    // High is the 90th percentile, so the columns run from the minimum over the median and the
    // 90th percentile to the maximum, followed by the median time to the read command and the idle
    // share.
    const Stats s = Stats::Of(ms);
    std::printf("receive\t%s\t%zu\t%.2f\t%.2f\t%.2f\t%.2f\t%.2f\t%.4f\n", receiver.c_str(), s.Count, s.Min,
                s.Median, s.High, s.Max, Stats::Of(readMs).Median, idlePercent);
    std::fflush(stdout);
}

// The storage of COM1 emptied, so that nothing of an earlier run is handed over.
bool EmptyStorage(const Args& args, std::string& error)
{
    SimControl control;
    if (!control.Connect(args.Text("ready"), error)) return false;
    // The answer has to be exactly "OK". The connection closes on return, before MeasureDeliveries
    // opens one of its own.
    if (control.Command("storage 1 empty") == "OK") return true;
    error = "the simulator did not empty the storage";
    return false;
}

// Measures the library as receiver. The storage is emptied before the library opens the port, so
// the first text waited for is the first one delivered.
int Receive(const Args& args)
{
    std::string error;
    if (!EmptyStorage(args, error)) return Fail(error);
    LibraryHost host;
    if (!LoadHost(host, args, 1, error, true)) return Fail(error);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    // The pid is the benchmark's own, as the library runs inside it. The reading covers all its
    // threads, but the main one only sleeps meanwhile.
    const double idle = IdlePercent(getpid(), args.Int("idle-s", 20));
    std::vector<double> ms, readMs;
    const Arrival arrival = [&host](int n, int64_t deadlineUs) -> int64_t {
        const std::string wanted = ReceiveText(n);
        std::string text;
        for (;;) {
            // A text other than the wanted one is taken and dropped, and the polling goes on. The
            // arrival is the time at which the host holds the text.
            if (host.TakeReceived(text) && text == wanted) return BenchClock::NowUs();
            if (BenchClock::NowUs() >= deadlineUs) return -1;
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
    };
    // Pauses from 200 to below 500 ms, and at most 30 s for each message to arrive.
    if (!MeasureDeliveries(args, args.Int("count", 30), 200, 500, 30 * 1000000LL, arrival, ms, readMs, error))
        return Fail(error);
    host.Shutdown();
    PrintReceive(args.Text("mode"), ms, readMs, idle);
    return 0;
}

// Waits until gammu-smsd has made its start-up and looked at the storage once.
bool SmsdStarted(const std::string& recordFile, int64_t since)
{
    const int64_t deadline = since + 60 * 1000000LL;
    while (BenchClock::NowUs() < deadline) {
        for (const SimFiles::Entry& e : SimFiles::ReadRecord(recordFile)) {
            // Only commands since the start count, because the record may hold those of an earlier
            // run.
            if (e.Com == 1 && e.Type == "command" && e.Us >= since && e.Text.compare(0, 12, "AT+CPMS=\"SM\"") == 0)
                return true;
        }
        // The whole record is read again on each pass, so the passes are kept 200 ms apart.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return false;
}

// Measures gammu-smsd as receiver in the same steps as Receive, but the messages are seen as files
// in its inbox and the CPU time is that of its own process.
int GammuReceive(const Args& args)
{
    const auto devices = SimFiles::ReadDevices(args.Text("ready"));
    if (devices.count(1) == 0) return Fail("no COM1 in the ready file " + args.Text("ready"));
    std::string error;
    if (!EmptyStorage(args, error)) return Fail(error);
    const int frequency = args.Int("receive-frequency", 0);
    GammuSmsd smsd;
    if (!smsd.Prepare(args.Text("smsd", "/usr/bin/gammu-smsd"), devices.at(1), frequency, error)) return Fail(error);
    // Read before the process starts, so that none of its commands lies before the time
    // SmsdStarted searches from.
    const int64_t start = BenchClock::NowUs();
    if (!smsd.Start(error)) return Fail(error);
    if (!SmsdStarted(args.Text("record"), start)) return Fail("gammu-smsd did not look at the storage within 60 s");
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const double idle = IdlePercent(smsd.Pid(), args.Int("idle-s", 20));
    // The polling period in ms; 0 means the daemon's default of 15 s, so 15000.
    const int periodMs = (frequency > 0 ? frequency : 15) * 1000;
    const Arrival arrival = [&smsd](int n, int64_t deadlineUs) -> int64_t {
        for (;;) {
            // The inbox was made fresh and the storage emptied, so n files mean that the n-th
            // delivery is in. Files are counted, not read.
            if (smsd.InboxFiles() >= n) return BenchClock::NowUs();
            if (BenchClock::NowUs() >= deadlineUs) return -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    };
    std::vector<double> ms, readMs;
    // The pauses spread over one whole polling period, so deliveries meet the daemon at different
    // points of it. The bound is two periods and 30 s more: 60 s for the default, 32 s for a
    // frequency of 1.
    if (!MeasureDeliveries(args, args.Int("count", 10), 300, 300 + periodMs, 2LL * periodMs * 1000 + 30000000LL,
                           arrival, ms, readMs, error))
        return Fail(error);
    smsd.Stop();
    // The frequency becomes part of the receiver's name, so that runs with different settings stay
    // apart in the results.
    PrintReceive(frequency > 0 ? "gammu-smsd-" + std::to_string(frequency) : std::string("gammu-smsd-default"), ms,
                 readMs, idle);
    return 0;
}

// Writes a gammurc for each modem in the ready file, even where a command uses only COM1.
bool PrepareGammu(GammuRunner& gammu, const Args& args, std::string& error)
{
    const auto devices = SimFiles::ReadDevices(args.Text("ready"));
    if (devices.empty()) {
        error = "no modems in the ready file " + args.Text("ready");
        return false;
    }
    return gammu.Prepare(args.Text("gammu", "/usr/bin/gammu"), devices, error);
}

// The sms lines of the record for COM1..COMcoms made after since.
std::vector<int64_t> SmsStamps(const std::string& recordFile, int coms, int64_t since)
{
    std::vector<int64_t> stamps;
    for (const SimFiles::Entry& e : SimFiles::ReadRecord(recordFile)) {
        // The lower time bound leaves out messages that earlier steps or runs put into the same
        // record.
        if (e.Type == "sms" && e.Com >= 1 && e.Com <= coms && e.Us >= since) stamps.push_back(e.Us);
    }
    return stamps;
}

// Measures gammu in two ways: a new process for each message, which includes its start and its
// connection to the modem, and then one batch process, where only the distance between messages
// counts.
int GammuPiece(const Args& args)
{
    GammuRunner gammu;
    std::string error;
    if (!PrepareGammu(gammu, args, error)) return Fail(error);
    const int count = args.Int("count", 10);
    std::vector<double> ms, cpu;
    for (int i = 1; i <= count; ++i) {
        const int64_t start = BenchClock::NowUs();
        int64_t cpuUs = 0;
        // A process that did not start has the pid -1, for which Wait returns -1, so one test
        // covers a failed start and a failed run.
        const int status = gammu.Wait(gammu.Start(1, {"sendsms", "TEXT", Phone, "-text", PieceText(i)}), cpuUs);
        if (status != 0) return Fail("gammu sendsms ended with " + std::to_string(status));
        ms.push_back(Ms(BenchClock::NowUs() - start));
        cpu.push_back(Ms(cpuUs));
    }
    PrintStats("gammu-piece", "process", Stats::Of(ms), Field(Stats::Of(cpu).Median));

    const std::string record = args.Text("record");
    // The batch part rests on the simulator's stamps, so without a record the command ends here,
    // with success.
    if (record.empty()) return 0;
    const int64_t start = BenchClock::NowUs();
    int64_t cpuUs = 0;
    // count + 1 messages give count distances between neighbours, as many values as the part above
    // has. All of them carry the same text.
    const int status = gammu.Wait(gammu.Start(1, {"batch", gammu.WriteBatch(1, count + 1, Phone, PieceText(0))}), cpuUs);
    if (status != 0) return Fail("gammu batch ended with " + std::to_string(status));
    const std::vector<int64_t> stamps = SmsStamps(record, 1, start);
    std::vector<double> between;
    // Starting at 1 leaves out the time before the first message, and with it the process's start.
    // Fewer than two stamps give an empty sample, printed as zeros.
    for (size_t i = 1; i < stamps.size(); ++i) between.push_back(Ms(stamps[i] - stamps[i - 1]));
    PrintStats("gammu-piece", "batch", Stats::Of(between), Field(Ms(cpuUs) / (count + 1)));
    return 0;
}

// The counterpart of Rate for gammu: one process per modem, all running at once, and the same
// columns with the CPU time per message added.
int GammuRate(const Args& args)
{
    GammuRunner gammu;
    std::string error;
    if (!PrepareGammu(gammu, args, error)) return Fail(error);
    const int ports = args.Int("ports", 1);
    const int perPort = args.Int("per-port", 4);
    std::vector<std::string> batches;
    // All batch files are written before the clock starts. batches[com - 1] is the one for that
    // COM number.
    for (int com = 1; com <= ports; ++com) batches.push_back(gammu.WriteBatch(com, perPort, Phone, PieceText(com)));
    const int64_t start = BenchClock::NowUs();
    std::vector<pid_t> running;
    for (int com = 1; com <= ports; ++com) running.push_back(gammu.Start(com, {"batch", batches[com - 1]}));
    int64_t cpuTotal = 0;
    int failed = 0;
    // Waiting in order of start does not change the result: the loop is over when the slowest
    // process has ended, whichever that is.
    for (pid_t pid : running) {
        int64_t cpuUs = 0;
        if (gammu.Wait(pid, cpuUs) != 0) ++failed;
        cpuTotal += cpuUs;
    }
    const double seconds = Ms(BenchClock::NowUs() - start) / 1000.0;
    const int total = ports * perPort;
    const std::string record = args.Text("record");
    // With a record, the sms lines of these modems are counted. Without one, a process that failed
    // counts for none of its messages: 4 ports with 5 messages each and one failure give 15.
    const int sent = record.empty() ? (ports - failed) * perPort : static_cast<int>(SmsStamps(record, ports, start).size());
    // The time is that of the whole processes, so starting and ending gammu is part of the rate.
    std::printf("rate\tgammu\t%d\t%d\t%d\t%.2f\t%.1f\t%.3f\n", ports, sent, total, seconds, sent * 60.0 / seconds,
                Ms(cpuTotal) / total);
    return 0;
}

}  // namespace

// Picks the command by name and returns its status: 0 for success, 1 for a benchmark that failed
// or lacks --ready, 2 for a wrong call.
int main(int argc, char** argv)
{
    // The usage text goes to stdout when it was asked for, and to stderr when the command is
    // missing, which keeps it out of collected results.
    if (argc < 2 || std::string(argv[1]) == "--help") {
        std::fputs(Usage, argc < 2 ? stderr : stdout);
        return argc < 2 ? 2 : 0;
    }
    Args args;
    if (!args.Parse(argc, argv, 2)) return 2;
    const std::string command = argv[1];
    // Tested before the command's name, as each command needs the ready file.
    if (args.Text("ready").empty()) return Fail("--ready FILE is needed");
    if (command == "piece") return Piece(args);
    if (command == "rate") return Rate(args);
    if (command == "cpu") return Cpu(args);
    if (command == "mute") return Mute(args);
    if (command == "receive") return Receive(args);
    if (command == "gammu-receive") return GammuReceive(args);
    if (command == "gammu-piece") return GammuPiece(args);
    if (command == "gammu-rate") return GammuRate(args);
    std::fprintf(stderr, "morvik-bench: unknown command %s\n%s", command.c_str(), Usage);
    return 2;
}
