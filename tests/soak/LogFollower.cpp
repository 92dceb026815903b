/*
 * Turns a log that starts over at its own beginning into one continuous copy, using nothing but
 * byte counts and comparisons. Poll first looks for a new round if the current one has passed
 * Limit, then appends whole lines one at a time, and RoundLength is both the amount copied of this
 * round and the offset in the log to read next. StableBytes filters what is read, Written filters
 * out what the previous round left behind, and Append alone moves CopyLength. No lock guards this
 * state, so between Start and Stop only the polling thread may call Poll.
 */
#include "LogFollower.h"

#include <chrono>

#include "support/TraceLog.h"

namespace {

// The longest line the log writes: its stamp, a message and CR LF.
constexpr size_t LongestLine = 13 + TraceLog::MessageCapacity + 2;
constexpr size_t Chunk = 64 * 1024;
constexpr uint64_t Limit = static_cast<uint64_t>(TraceLog::WrapLimit);

bool Seek(std::FILE* file, uint64_t offset)
{
#if defined(_WIN32)
    return _fseeki64(file, static_cast<long long>(offset), SEEK_SET) == 0;
#else
    return fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0;
#endif
}

}  // namespace

LogFollower::LogFollower(std::string logPath, std::string copyPath)
    : LogPath(std::move(logPath)), CopyPath(std::move(copyPath))
{
}

LogFollower::~LogFollower()
{
    Stop();
}

const std::string& LogFollower::WrapBanner()
{
    static const std::string banner = "***********OUT MAX LEN SEEK TO BEGIN************\r\n\r\n";
    return banner;
}

bool LogFollower::OpenCopy()
{
    if (Copy) return true;
    Copy = std::fopen(CopyPath.c_str(), "w+b");
    return Copy != nullptr;
}

std::string LogFollower::ReadAt(std::FILE* file, uint64_t offset, size_t count)
{
    std::string bytes(count, '\0');
    if (!Seek(file, offset)) return std::string();
    bytes.resize(std::fread(&bytes[0], 1, count, file));
    return bytes;
}

// Returns the common prefix of two reads 2 ms apart: "abcX" followed by "abcY" gives "abc". Poll
// takes only lines that end in CR LF within it, so a half-written line waits for a later poll.
std::string LogFollower::StableBytes(std::FILE* log, uint64_t offset, size_t count)
{
    const std::string first = ReadAt(log, offset, count);
    if (first.empty()) return first;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    const std::string second = ReadAt(log, offset, first.size());
    size_t same = 0;
    while (same < second.size() && first[same] == second[same]) ++same;
    return first.substr(0, same);
}

// Compares only where the earlier round has bytes. With roundLength 1000, a line of 30 bytes at
// offset 990 is judged by its first 10 bytes, and one at offset 1000 or beyond is new without a
// comparison.
bool LogFollower::Written(const std::string& line, uint64_t offset, uint64_t roundStart, uint64_t roundLength)
{
    if (offset >= roundLength) return true;
    const size_t overlap = static_cast<size_t>(std::min<uint64_t>(line.size(), roundLength - offset));
    std::fflush(Copy);
    const std::string before = ReadAt(Copy, roundStart + offset, overlap);
    return before != line.substr(0, overlap);
}

bool LogFollower::Append(const std::string& bytes)
{
    // Written moves the position of this same stream when it reads, so each append seeks to the
    // end first. A failure is kept in Failed, and every later Poll returns false.
    if (!Seek(Copy, CopyLength) || std::fwrite(bytes.data(), 1, bytes.size(), Copy) != bytes.size()) {
        Failed = true;
        return false;
    }
    CopyLength += bytes.size();
    return true;
}

bool LogFollower::Poll()
{
    if (Failed || !OpenCopy()) return false;
    std::FILE* log = std::fopen(LogPath.c_str(), "rb");
    if (!log) return true;  // not there yet

    if (RoundLength > Limit) {
        // The next line opens a new round: the banner at the start of the file, then the
        // line, which must differ from what this round has there.
        const std::string& banner = WrapBanner();
        const std::string head = StableBytes(log, 0, banner.size() + LongestLine);
        // From the second wrap on, the old round begins with the banner too, so the banner alone
        // proves nothing and the line after it decides.
        const size_t end = head.compare(0, banner.size(), banner) == 0 ? head.find("\r\n", banner.size())
                                                                         : std::string::npos;
        if (end != std::string::npos) {
            const std::string line = head.substr(banner.size(), end + 2 - banner.size());
            if (Written(line, banner.size(), RoundStart, RoundLength)) {
                PreviousStart = RoundStart;
                PreviousLength = RoundLength;
                // Taken before Append moves CopyLength, so that the new round starts at its
                // banner.
                RoundStart = CopyLength;
                RoundLength = 0;
                ++RoundCount;
                if (!Append(banner + line)) {
                    std::fclose(log);
                    return false;
                }
                RoundLength = banner.size() + line.size();
            }
        }
    }

    while (RoundLength <= Limit) {
        const std::string bytes = StableBytes(log, RoundLength, Chunk);
        size_t used = 0;
        for (;;) {
            const size_t end = bytes.find("\r\n", used);
            if (end == std::string::npos) break;
            const std::string line = bytes.substr(used, end + 2 - used);
            // In the first round the file simply ends at the writer's position, so there is
            // nothing older to compare with.
            if (RoundCount > 0 && !Written(line, RoundLength, PreviousStart, PreviousLength)) break;
            if (!Append(line)) {
                std::fclose(log);
                return false;
            }
            RoundLength += line.size();
            used = end + 2;
            // The log wraps before its next line: what follows here is the round before.
            if (RoundLength > Limit) break;
        }
        // A short read means the end of the stable bytes; with no whole line used, another pass
        // would read the same offset again.
        if (used == 0 || bytes.size() < Chunk) break;
    }
    std::fclose(log);
    std::fflush(Copy);
    return true;
}

void LogFollower::Start(int periodMs)
{
    Stopping.store(false);
    Poller = std::thread([this, periodMs] {
        while (!Stopping.load()) {
            Poll();
            std::this_thread::sleep_for(std::chrono::milliseconds(periodMs));
        }
    });
}

// The thread is joined before the last Poll because both use the same counters and stream. Without
// a Start, this still polls and closes a copy that an earlier Poll opened; a second call does
// nothing.
void LogFollower::Stop()
{
    Stopping.store(true);
    if (Poller.joinable()) Poller.join();
    if (Copy) {
        Poll();
        std::fclose(Copy);
        Copy = nullptr;
    }
}
