/*
 * Sender threads queue messages on random ports while reader threads drain the library's outcomes,
 * and each side writes its lines to its own file under one shared lock. The two sides meet in the
 * per-port reopen requests: a reader that takes a device-gone outcome posts one, and the next
 * sender to draw that port carries it out before it sends. Senders stop first, then readers, whose
 * last drain comes before the files close.
 */
#include "SoakHost.h"

#include <chrono>
#include <random>

#include "SoakText.h"

namespace {

void SleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

}  // namespace

SoakHost::SoakHost(const MorvikApi& api, const SoakSettings& settings, const std::string& acceptedFile,
                   const std::string& outcomeFile)
    : Api(api), Settings(settings)
{
    AcceptedOut = std::fopen(acceptedFile.c_str(), "wb");
    OutcomeOut = std::fopen(outcomeFile.c_str(), "wb");
}

SoakHost::~SoakHost()
{
    StopSending();
    StopReading();
    CloseFiles();
}

void SoakHost::Start()
{
    Sending.store(true);
    Reading.store(true);
    for (int i = 0; i < Settings.Senders; ++i) Senders.emplace_back([this, i] { SenderMain(i); });
    for (int i = 0; i < Settings.Readers; ++i) Readers.emplace_back([this] { ReaderMain(); });
}

void SoakHost::Pause()
{
    Paused.store(true);
    while (Busy.load() > 0) SleepMs(5);
}

void SoakHost::Resume() { Paused.store(false); }

void SoakHost::StopSending()
{
    Sending.store(false);
    for (std::thread& t : Senders) t.join();
    Senders.clear();
}

void SoakHost::StopReading()
{
    // The exchange lets only the first call through, so the destructor can follow an explicit stop
    // without another call into the library.
    if (!Reading.exchange(false)) return;  // stopped already; the library may be gone by now
    for (std::thread& t : Readers) t.join();
    Readers.clear();
    TakeOutcomes();
    CloseFiles();
}

void SoakHost::CloseFiles()
{
    std::lock_guard<std::mutex> hold(FileGuard);
    for (std::FILE** file : {&AcceptedOut, &OutcomeOut}) {
        if (*file) std::fclose(*file);
        *file = nullptr;
    }
}

bool SoakHost::SendOne(int port, int pieces)
{
    // The id is used up even when the send is refused, so the accepted file can have gaps.
    const int32_t id = Next.fetch_add(1);
    const std::string text = SoakText::Message(id, pieces);
    const std::string phone = SoakText::Phone(port);
    if (Api.SendSms(port, id, phone.c_str(), text.c_str()) != 1) {
        RefusedCount.fetch_add(1);
        return false;
    }
    AcceptedCount.fetch_add(1);
    std::lock_guard<std::mutex> hold(FileGuard);
    if (AcceptedOut) std::fprintf(AcceptedOut, "A %d %d %d\n", id, port, pieces);
    return true;
}

void SoakHost::RequestReopen(int port, bool closeFirst)
{
    int wanted = ReopenWanted[port].load();
    const int want = closeFirst ? 2 : 1;
    // A request is only ever raised: asking for 1 while 2 is pending leaves 2. A failed exchange
    // reloads wanted, so the body stays empty.
    while (wanted < want && !ReopenWanted[port].compare_exchange_weak(wanted, want)) {
    }
}

void SoakHost::Reopen(int port)
{
    // Taking and clearing in one step gives the request to one sender; one posted during the
    // reopen stays for the next.
    const int wanted = ReopenWanted[port].exchange(0);
    if (wanted == 0) return;
    ReopenCount.fetch_add(1);
    if (wanted == 2) Api.CloseSms(port);
    Api.OpenSms(port);
}

void SoakHost::SenderMain(int index)
{
    std::mt19937 random(Settings.Seed * 7919u + static_cast<uint32_t>(index));
    std::uniform_int_distribution<int> portOf(0, Settings.Ports - 1), share(0, 99), pause(0, 100);
    while (Sending.load()) {
        if (Paused.load()) {
            SleepMs(10);
            continue;
        }
        Busy.fetch_add(1);
        // Busy goes up before this second look, so either Pause sees this sender and waits, or the
        // sender sees the pause and backs out.
        if (Paused.load()) {
            Busy.fetch_sub(1);
            continue;
        }
        const int port = portOf(random);
        Reopen(port);
        // Check and send are not one step, so senders drawing the same port together can overshoot
        // the limit.
        if (Api.GetSmsPending(port) >= Settings.MaxPendingPerPort) {
            Busy.fetch_sub(1);
            SleepMs(20);
            continue;
        }
        // Mostly one piece; some of two or three, whose pieces go one after another.
        const int roll = share(random);
        // Rolls 0 to 69 give one piece, 70 to 89 two and 90 to 99 three.
        const int pieces = roll < 70 ? 1 : roll < 90 ? 2 : 3;
        const bool accepted = SendOne(port, pieces);
        Busy.fetch_sub(1);
        // A refusal is a port that did not open (a modem not back yet): not at once again.
        SleepMs(accepted ? pause(random) : 200);
    }
}

void SoakHost::ReaderMain()
{
    while (Reading.load()) {
        TakeOutcomes();
        SleepMs(20);
    }
}

void SoakHost::TakeOutcomes()
{
    int32_t port, tag, outcome, sent, pieces, cause;
    while (Api.GetSmsOutcome(&port, &tag, &outcome, &sent, &pieces, &cause) == 1) {
        EndedCount.fetch_add(1);
        // The range check keeps the index inside the 32 entries of ReopenWanted.
        if (outcome == MORVIK_OUTCOME_DEVICE_GONE && port >= 0 && port < 32) RequestReopen(port, true);
        std::lock_guard<std::mutex> hold(FileGuard);
        if (OutcomeOut) std::fprintf(OutcomeOut, "O %d %d %d %d %d %d\n", tag, port, outcome, sent, pieces, cause);
    }
}
