/*
 * Runs simulated modems on pseudo-terminals from one thread, with a poll loop that also serves the
 * control socket and a signal pipe. Bytes read from a pty go to its modem, the modem's output is
 * queued per port with a due time, and the queue is written out once that time has come. Control
 * commands run inside the same loop, so they change ports and modems without locks, but a port may
 * be hung up or replaced between the poll and the handling of its events. Start must succeed
 * before Run; cleaning up happens once, at the end of Run or in the destructor.
 */
#include "Simulator.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sstream>
#include <unistd.h>

#include "DeliveryRequest.h"
#include "JsonLine.h"

namespace {

int g_signalPipe[2] = {-1, -1};

// Does nothing but write one byte, since little else may be called in a signal handler; the loop
// in Run does the real work. The write end does not block, so a full pipe cannot hang the handler,
// and a byte is then waiting anyway. errno is restored for the code that was interrupted.
void OnSignal(int) {
    int saved = errno;
    char c = 1;
    ssize_t ignored = write(g_signalPipe[1], &c, 1);
    (void)ignored;
    errno = saved;
}

uint64_t NowMs() {
    using namespace std::chrono;
    return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

std::vector<std::string> Words(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> words;
    std::string w;
    while (in >> w) words.push_back(w);
    return words;
}

}  // namespace

// The parent is taken before anything is set up: one that ends as soon as the ready file is
// there must still be seen to have gone.
Simulator::Simulator(Options options)
    : options_(std::move(options)), parent_(getppid()),
      control_([this](const std::string& line) { return Control(line); }) {}

Simulator::~Simulator() { Cleanup(); }

// Sets things up in order of dependence: the ptys give the slave paths that the links and files
// need, and the control socket must listen before its port can be printed. On failure it returns
// at once with the error filled in and leaves the undoing to Cleanup.
bool Simulator::Start(std::string* error) {
    record_.SetStamps(options_.stamps);
    if (!options_.recordFile.empty() && !record_.OpenFile(options_.recordFile, error)) return false;

    std::map<int, std::string> slaves;
    for (int i = 0; i < options_.ports; ++i) {
        // COM numbers run upwards without gaps: with firstCom 5 and 3 ports they are COM5, COM6
        // and COM7.
        const int com = options_.firstCom + i;
        auto port = std::make_unique<Port>();
        if (!port->pty.Open(error)) {
            *error = "COM" + std::to_string(com) + ": " + *error;
            return false;
        }
        port->modem = std::make_unique<Modem>(com, record_, options_.serviceCentre);
        slaves[com] = port->pty.SlavePath();
        ports_.push_back(std::move(port));
    }

    if (pipe(g_signalPipe) != 0) {
        *error = std::string("pipe: ") + std::strerror(errno);
        return false;
    }
    // Both ends must not block: Run reads the pipe until it is empty, and the handler must never
    // wait. Close-on-exec keeps the pipe out of programs started from here.
    for (int fd : g_signalPipe) {
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
        fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
    // The handlers go in only after the pipe exists, because OnSignal writes to it.
    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGHUP, &sa, nullptr);
    // Without this, writing to a connection whose peer has closed would end the whole process
    // instead of returning an error.
    signal(SIGPIPE, SIG_IGN);

    if (!control_.Listen(options_.controlPort, error)) return false;
    if (!options_.linksDir.empty() && !links_.Prepare(options_.linksDir, slaves, error)) return false;

    std::string paths;
    for (const auto& s : slaves) paths += "COM" + std::to_string(s.first) + " " + s.second + "\n";
    std::printf("%scontrol 127.0.0.1:%d\n", paths.c_str(), control_.Port());
    std::fflush(stdout);
    if (!options_.pathsFile.empty()) {
        std::FILE* f = std::fopen(options_.pathsFile.c_str(), "w");
        if (!f) {
            *error = "cannot write " + options_.pathsFile + ": " + std::strerror(errno);
            return false;
        }
        std::fputs(paths.c_str(), f);
        std::fclose(f);
    }
    // The ready file comes last, so whoever waits for it finds the links, the control port and the
    // paths file already there.
    return WriteReadyFile(error);
}

// Writes to a temporary file beside the target and renames it, so a reader sees the old text or
// the whole new one, never a half. The process id in the name keeps two simulators from sharing a
// temporary file. Replug calls this again because a slave path has changed.
bool Simulator::WriteReadyFile(std::string* error) {
    if (options_.readyFile.empty()) return true;
    std::string text = "control=127.0.0.1:" + std::to_string(control_.Port()) + "\n";
    for (const auto& port : ports_)
        text += "COM" + std::to_string(port->modem->Com()) + "=" + port->pty.SlavePath() + "\n";
    const std::string temp = options_.readyFile + ".tmp." + std::to_string(getpid());
    std::FILE* f = std::fopen(temp.c_str(), "w");
    bool ok = f && std::fputs(text.c_str(), f) >= 0;
    // fclose writes out what stdio still buffers, so a full disk may show only here.
    if (f && std::fclose(f) != 0) ok = false;
    if (!ok || std::rename(temp.c_str(), options_.readyFile.c_str()) != 0) {
        *error = "cannot write the ready file " + options_.readyFile + ": " + std::strerror(errno);
        std::remove(temp.c_str());
        return false;
    }
    return true;
}

// Each pass first runs the modems' timers, queues and sends what is due and works out how long
// poll may sleep, then polls and handles the events. Returns 0 after a signal, a quit or the
// parent's end, and 1 when poll fails; in that case the destructor cleans up.
int Simulator::Run() {
    std::vector<pollfd> fds;
    for (;;) {
        // A harness killed outright must not leave us (and our links) behind.
        if (options_.exitWithParent && getppid() != parent_) break;
        uint64_t now = NowMs();
        // The upper limit of a sleep in milliseconds, which also bounds how late a vanished parent
        // is noticed. The steps below can only shorten it.
        int timeout = 500;
        for (auto& port : ports_) {
            if (port->gone) continue;
            port->modem->Receiving().RunTimers();
            Schedule(*port, now);
            const int timer = port->modem->Receiving().MsToNextTimer();
            // A negative value means that no timer is running. A timer already due counts as 1 ms,
            // so the loop cannot spin with a zero timeout.
            if (timer >= 0) timeout = std::min(timeout, std::max(timer, 1));
            Flush(*port, now);
            // After Flush, a head that is still due means the pty took no more, and POLLOUT wakes
            // the loop for that. Only a head with a later time needs the timeout: due at 1200 with
            // now at 1000 gives at most 200 ms.
            if (!port->out.empty() && port->out.front().due > now)
                timeout = std::min<int>(timeout, static_cast<int>(port->out.front().due - now));
        }
        // The reply to "quit" still has to leave through the socket, so the loop goes on until no
        // reply is pending or the deadline has passed.
        if (quitting_) {
            if (!control_.HasPendingReplies() || now >= quitDeadline_) break;
            timeout = std::min(timeout, 20);
        }

        fds.clear();
        fds.push_back({g_signalPipe[0], POLLIN, 0});
        control_.AddPollFds(fds);
        // The poll list holds the signal pipe first, then the control socket's entries, then one
        // entry per port in the order of ports_. The event handling below finds its entries by
        // these positions.
        const size_t firstPort = fds.size();
        for (auto& port : ports_) {
            short events = 0;
            if (!port->gone && port->quietUntil <= now) {
                events = POLLIN;
                // POLLOUT is asked for only while something is due. An idle pty is nearly always
                // writable, and asking all the time would wake the loop without pause.
                if (!port->out.empty() && port->out.front().due <= now) events |= POLLOUT;
            } else if (!port->gone) {
                timeout = std::min<int>(timeout, static_cast<int>(port->quietUntil - now));
            }
            // poll reports a hang-up even when no events are asked for, so a quiet or gone port is
            // passed as -1, which poll skips. The entry itself must stay, or the later ports would
            // be matched with the wrong results.
            fds.push_back({events ? port->pty.MasterFd() : -1, events, 0});
        }

        int n = poll(fds.data(), fds.size(), timeout);
        if (n < 0 && errno != EINTR) {
            std::perror("poll");
            return 1;
        }
        now = NowMs();
        if (n > 0) {
            if (fds[0].revents) {
                char buf[64];
                // Empties the pipe; the read fails once nothing is left. The break after it leaves
                // the main loop, not this one.
                while (read(g_signalPipe[0], buf, sizeof buf) > 0) {
                }
                break;
            }
            for (size_t i = 1; i < firstPort; ++i) control_.OnPoll(fds[i]);
            for (size_t i = 0; i < ports_.size(); ++i) {
                Port& port = *ports_[i];
                const pollfd& p = fds[firstPort + i];
                // A control command handled just above may have hung up this port after poll
                // returned.
                if (port.gone || p.revents == 0) continue;
                if (p.revents & (POLLIN | POLLHUP | POLLERR)) ReadFrom(port, now);
                if (!port.gone) Flush(port, now);
            }
        }
        for (auto& port : ports_)
            if (port->gone) port->pty.Reap(false);
    }
    Cleanup();
    return 0;
}

// Reads until the pty has nothing more, and queues the modem's output after each chunk so that its
// due times count from this pass.
void Simulator::ReadFrom(Port& port, uint64_t now) {
    char buf[4096];
    for (;;) {
        ssize_t n = read(port.pty.MasterFd(), buf, sizeof buf);
        if (n > 0) {
            port.modem->Receive(buf, static_cast<size_t>(n));
            if (port.modem->TakeStallRequest()) port.pty.StopOutput(true);
            Schedule(port, now);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        // EIO: nobody holds the slave open (the holder has gone); do not spin on it.
        port.quietUntil = now + 100;
        return;
    }
}

// Moves the modem's new output into the port's queue. Only the head of the queue is ever sent, so
// an entry also waits for those before it: bytes due at 1000 behind an entry due at 1500 leave
// after 1500.
void Simulator::Schedule(Port& port, uint64_t now) {
    for (Modem::Output& o : port.modem->TakeOutput()) {
        const size_t size = o.bytes.size();
        // The limit is 1 << 20 bytes per port, and an output that would pass it is dropped whole
        // rather than cut.
        if (port.outBytes + size > kMaxPendingBytes) continue;  // nobody reads: drop
        port.outBytes += size;
        uint64_t due = now + static_cast<uint64_t>(o.delayMs);
        // Echoes of the same moment join the tail instead of making one entry per byte; an
        // answer keeps its own entry, so that the moment it has left is known.
        if (o.urgent) {
            // Ahead of everything still waiting for its time; what is due goes first.
            auto at = std::find_if(port.out.begin(), port.out.end(), [now](const Pending& p) { return p.due > now; });
            // A head that is already partly written is due, so the insertion point lies behind it
            // and its bytes are not split.
            port.out.insert(at, Pending{now, std::move(o.bytes), 0, now});
            continue;
        }
        // Joining is allowed only when the tail is due no later than the new bytes, otherwise they
        // would be held back. A tail due at 1000 takes an echo made at 1005; one due at 1500 does
        // not, and the echo gets its own entry. The tail stops growing once it holds 4096 bytes.
        if (o.delayMs == 0 && o.pduId == 0 && !port.out.empty() && port.out.back().pduId == 0 &&
            port.out.back().due <= due && port.out.back().bytes.size() < 4096)
            port.out.back().bytes += o.bytes;
        else
            port.out.push_back({due, std::move(o.bytes), o.pduId, now});
    }
}

void Simulator::Flush(Port& port, uint64_t now) {
    while (!port.out.empty() && port.out.front().due <= now) {
        Pending& head = port.out.front();
        ssize_t n = write(port.pty.MasterFd(), head.bytes.data(), head.bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return;  // full (EAGAIN) or no reader: try again later
        port.outBytes -= std::min(port.outBytes, static_cast<size_t>(n));
        // A write may take only part of the bytes. The rest stays at the head, and the answer
        // counts as sent only when its last byte is written.
        head.bytes.erase(0, static_cast<size_t>(n));
        if (head.bytes.empty()) {
            if (head.pduId != 0) RecordAnswered(port, head, now);
            port.out.pop_front();
        }
    }
}

// Ends the device but keeps the Port and its modem in the list: the COM number must still be
// found, and Replug takes over the modem's storage. What was queued is lost.
void Simulator::Hangup(Port& port) {
    port.pty.Hangup();
    port.gone = true;
    port.out.clear();
    port.outBytes = 0;
    links_.MarkGone(port.modem->Com());
    record_.Add(JsonLine().Add("com", port.modem->Com()).Add("type", "hangup").Text());
}

// The time runs from when the output was queued to the pass that wrote its last byte: queued at
// 1000 and finished at 1203 gives after_ms 203.
void Simulator::RecordAnswered(const Port& port, const Pending& sent, uint64_t now) {
    record_.Add(JsonLine()
                    .Add("com", port.modem->Com())
                    .Add("type", "answered")
                    .Add("id", sent.pduId)
                    .Add("after_ms", static_cast<long long>(now - sent.since))
                    .Text());
}

// Searches by itself instead of using Find, which refuses a port that has hung up. The new port is
// built beside the old one, so if opening or relinking fails, the old slot stays, marked gone with
// its storage, and the command can be given again.
std::string Simulator::Replug(const std::string& comText) {
    for (auto& slot : ports_) {
        const int com = slot->modem->Com();
        if (std::to_string(com) != comText) continue;
        if (!slot->gone) Hangup(*slot);
        auto port = std::make_unique<Port>();
        std::string error;
        if (!port->pty.Open(&error)) return "ERR COM" + comText + ": " + error + "\n";
        port->modem = std::make_unique<Modem>(com, record_, options_.serviceCentre);
        // Must happen before the slot is replaced, since that destroys the old modem.
        port->modem->KeepStorageOf(*slot->modem);
        if (!links_.Relink(com, port->pty.SlavePath(), &error)) return "ERR " + error + "\n";
        record_.Add(JsonLine().Add("com", com).Add("type", "replug").Add("device", port->pty.SlavePath()).Text());
        slot = std::move(port);  // the old pty's holder has been told to go and is reaped here
        if (!WriteReadyFile(&error)) return "ERR " + error + "\n";
        return "OK\n";
    }
    return "ERR no modem on COM " + comText + "\n";
}

// Compares text, not numbers, so "5" finds COM5 while "05" and "COM5" find nothing.
Simulator::Port* Simulator::Find(const std::string& comText, std::string* error) {
    for (auto& port : ports_)
        if (std::to_string(port->modem->Com()) == comText) {
            if (port->gone) {
                *error = "COM" + comText + " has hung up";
                return nullptr;
            }
            return port.get();
        }
    *error = "no modem on COM " + comText;
    return nullptr;
}

// Runs one command line and returns the whole reply, which starts with ERR when it is refused. The
// line is split at blanks, so runs of blanks inside a text come out as single spaces.
std::string Simulator::Control(const std::string& line) {
    const std::vector<std::string> w = Words(line);
    std::string error;
    if (w.empty()) return "ERR empty command\n";
    const std::string& verb = w[0];
    if (verb == "mode") {
        if (w.size() < 3) return "ERR usage: mode <com> <mode words...>\n";
        Port* port = Find(w[1], &error);
        if (!port) return "ERR " + error + "\n";
        Behaviour b;
        if (!Behaviour::Parse(std::vector<std::string>(w.begin() + 2, w.end()), b, &error))
            return "ERR " + error + "\n";
        port->modem->SetBehaviour(b);
        record_.Add(JsonLine().Add("com", port->modem->Com()).Add("type", "mode").Add("text", b.Describe()).Text());
        // Set on every mode command, so a mode without a stall also lifts an earlier one. The
        // hang-up comes last, which puts its record line after the mode's.
        port->pty.StopOutput(b.stall);
        if (b.hangup) Hangup(*port);
        return "OK\n";
    }
    if (verb == "answers") {
        if (w.size() < 2) return "ERR usage: answers <com> <answer words...>\n";
        Port* port = Find(w[1], &error);
        if (!port) return "ERR " + error + "\n";
        if (!port->modem->SetScript(std::vector<std::string>(w.begin() + 2, w.end()), &error))
            return "ERR " + error + "\n";
        std::string text;
        for (size_t i = 2; i < w.size(); ++i) text += (i > 2 ? " " : "") + w[i];
        record_.Add(JsonLine().Add("com", port->modem->Com()).Add("type", "answers").Add("text", text).Text());
        return "OK\n";
    }
    if (verb == "reset") {
        if (w.size() != 2) return "ERR usage: reset <com>\n";
        Port* port = Find(w[1], &error);
        if (!port) return "ERR " + error + "\n";
        // Also what waits for its time or for a reader: answers that a closed port never
        // read would otherwise reach the next opening.
        const size_t dropped = port->out.size();
        // The modem is reset and the queue emptied together; "dropped" counts queue entries, not
        // bytes.
        port->modem->Reset();
        port->out.clear();
        port->outBytes = 0;
        port->pty.StopOutput(false);
        record_.Add(JsonLine().Add("com", port->modem->Com()).Add("type", "reset").Add("dropped", static_cast<int>(dropped)).Text());
        return "OK\n";
    }
    if (verb == "replug") {
        if (w.size() != 2) return "ERR usage: replug <com>\n";
        return Replug(w[1]);
    }
    if (verb == "say") {
        if (w.size() < 3) return "ERR usage: say <com> <line...>\n";
        Port* port = Find(w[1], &error);
        if (!port) return "ERR " + error + "\n";
        std::string text;
        for (size_t i = 2; i < w.size(); ++i) text += (i > 2 ? " " : "") + w[i];
        port->modem->Say(text);
        Schedule(*port, NowMs());
        record_.Add(JsonLine().Add("com", port->modem->Com()).Add("type", "say").Add("text", text).Text());
        return "OK\n";
    }
    if (verb == "deliver" || verb == "storage" || verb == "cnmi" || verb == "unsolicited" || verb == "reports") {
        if (w.size() < 2) return "ERR usage: " + verb + " <com> ...\n";
        Port* port = Find(w[1], &error);
        if (!port) return "ERR " + error + "\n";
        const std::string reply = Receiving(*port->modem, verb, std::vector<std::string>(w.begin() + 2, w.end()));
        Schedule(*port, NowMs());
        return reply;
    }
    if (verb == "record" && w.size() == 1) {
        std::string out;
        for (const std::string& l : record_.Lines()) out += l + "\n";
        // The reply has many lines, and END tells the client where it stops.
        return out + "END\n";
    }
    if (verb == "clear" && w.size() == 1) {
        record_.Clear();
        return "OK\n";
    }
    if (verb == "csca") {
        if (w.size() != 3) return "ERR usage: csca <com> <number>\n";
        Port* port = Find(w[1], &error);
        if (!port) return "ERR " + error + "\n";
        port->modem->SetServiceCentre(w[2]);
        record_.Add(JsonLine().Add("com", port->modem->Com()).Add("type", "csca").Add("number", w[2]).Text());
        return "OK\n";
    }
    if (verb == "network") {
        // Accepts a word only if all of it is a decimal number from 0 to max: "7x" stops at the x
        // and is refused. An overflowing number becomes the largest long and fails the range
        // check. On refusal out is left alone.
        const auto number = [](const std::string& word, long max, int& out) {
            char* end = nullptr;
            const long v = std::strtol(word.c_str(), &end, 10);
            if (word.empty() || *end != '\0' || v < 0 || v > max) return false;
            out = static_cast<int>(v);
            return true;
        };
        int registration = 0, signal = 0;
        if (w.size() < 4 || !number(w[2], 9, registration) || !number(w[3], 99, signal))
            return "ERR usage: network <com> <stat 0-9> <rssi 0-99> [<operator name...>]\n";
        Port* port = Find(w[1], &error);
        if (!port) return "ERR " + error + "\n";
        std::string name;
        for (size_t i = 4; i < w.size(); ++i) name += (i > 4 ? " " : "") + w[i];
        if (name.find('"') != std::string::npos) return "ERR the operator name cannot hold a quote\n";
        port->modem->SetNetwork(registration, signal, name);
        record_.Add(JsonLine()
                        .Add("com", port->modem->Com())
                        .Add("type", "network")
                        .Add("stat", registration)
                        .Add("rssi", signal)
                        .Add("operator", name)
                        .Text());
        return "OK\n";
    }
    if (verb == "quit" && w.size() == 1) {
        // Only sets a flag; Run leaves its loop once the reply is out, or after 1000 ms if the
        // client does not read it.
        quitting_ = true;
        quitDeadline_ = NowMs() + 1000;
        return "OK\n";
    }
    return "ERR unknown command: " + line + "\n";
}

std::string Simulator::Receiving(Modem& modem, const std::string& verb, const std::vector<std::string>& args) {
    Reception& reception = modem.Receiving();
    std::string error;
    std::string text;
    for (const std::string& a : args) text += (text.empty() ? "" : " ") + a;
    // Records the command and passes the reply through. Only accepted changes come here; errors
    // and the plain storage query leave no line.
    const auto logged = [&](const std::string& reply) {
        record_.Add(JsonLine().Add("com", modem.Com()).Add("type", verb).Add("text", text).Text());
        return reply;
    };
    const auto number = [](const std::string& word, long min, long max, int& out) {
        char* end = nullptr;
        const long v = std::strtol(word.c_str(), &end, 10);
        if (word.empty() || *end != '\0' || v < min || v > max) return false;
        out = static_cast<int>(v);
        return true;
    };
    if (verb == "deliver") {
        DeliveryRequest request;
        if (!request.Parse(args, reception.NextReference(), &error)) return "ERR " + error + "\n";
        // Recorded before the delivery, so that the command's line stands ahead of any that the
        // delivery adds.
        logged("");
        modem.Deliver(request);
        return "OK " + std::to_string(request.Tpdus().size()) + "\n";
    }
    if (verb == "storage") {
        MessageStore& store = reception.Storage();
        int n = 0;
        if (args.empty()) {
            std::string out = "OK used " + std::to_string(store.Used()) + " size " + std::to_string(store.Size());
            for (int index : store.Indexes(MessageStore::kAll)) out += " " + std::to_string(index);
            return out + "\n";
        }
        if (args.size() == 2 && args[0] == "size" && number(args[1], 1, MessageStore::kMaxSize, n)) {
            if (!store.Resize(n, &error)) return "ERR " + error + "\n";
            return logged("OK\n");
        }
        if (args.size() == 1 && (args[0] == "error" || args[0] == "ok")) {
            reception.SetStorageFails(args[0] == "error");
            return logged("OK\n");
        }
        if (args.size() == 1 && args[0] == "empty") {
            store.DeleteByFlag(4);
            return logged("OK\n");
        }
        return "ERR usage: storage <com> [size <n> | error | ok | empty]\n";
    }
    if (verb == "cnmi") {
        if (!reception.Accepted().SetAccepted(args, &error)) return "ERR " + error + "\n";
        return logged("OK\n");
    }
    if (verb == "unsolicited") {
        Modem::Placement placement;
        if (args.size() != 1 || !Modem::ParsePlacement(args[0], placement))
            return "ERR usage: unsolicited <com> idle|now|prompt|info\n";
        modem.SetPlacement(placement);
        return logged("OK\n");
    }
    // Only "reports" gets this far, as the other verbs have returned. For "ack 3000" the first
    // test fails because "ack" is not a number, and the second one takes it.
    int delay = 0, status = 0, ackMs = 0;
    if (args.size() == 2 && number(args[0], 0, 600000, delay) && number(args[1], 0, 255, status)) {
        reception.SetReports(delay, status);
        return logged("OK\n");
    }
    if (args.size() == 2 && args[0] == "ack" && number(args[1], 1, 600000, ackMs)) {
        reception.SetAckTimeout(ackMs);
        return logged("OK\n");
    }
    return "ERR usage: reports <com> <delay ms> <status> | reports <com> ack <ms>\n";
}

void Simulator::Cleanup() {
    // Run calls this at its end and the destructor calls it again; the flag makes the second call
    // do nothing.
    if (cleanedUp_) return;
    cleanedUp_ = true;
    links_.Cleanup();
    for (auto& port : ports_) {
        port->pty.Hangup();
        port->pty.Reap(true);
    }
    if (!options_.readyFile.empty()) std::remove(options_.readyFile.c_str());
}
