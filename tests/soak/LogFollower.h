#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <string>
#include <thread>

// Copies the library's trace log, line by line as it is written, into a file that does not
// wrap: the log goes back to its own start once it passes 5 MiB and writes over its oldest
// lines, which a long soak must still see.
//
// The copy mirrors the log's own count of the bytes of its current round: after a line
// that takes the count past the wrap limit, the next line is the wrap banner at the start
// of the file. Beyond the writer's position the file still holds the round before, so a
// line counts as written only when it differs from what that round had at the same offset
// and reads the same twice (a line being written may be read half old, half new).
class LogFollower {
public:
    LogFollower(std::string logPath, std::string copyPath);
    ~LogFollower();
    LogFollower(const LogFollower&) = delete;
    LogFollower& operator=(const LogFollower&) = delete;

    // Copies what has been written since the last poll; false when the copy cannot be
    // written.
    bool Poll();
    // A thread that polls every periodMs until Stop, which polls once more and closes the
    // copy.
    void Start(int periodMs);
    void Stop();

    // How often the log has wrapped.
    int Rounds() const { return RoundCount; }
    // The log's banner at a wrap.
    static const std::string& WrapBanner();

private:
    bool OpenCopy();
    // Up to count bytes of the log at offset, read twice: the bytes that read the same.
    std::string StableBytes(std::FILE* log, uint64_t offset, size_t count);
    static std::string ReadAt(std::FILE* file, uint64_t offset, size_t count);
    // True when line, at offset of the log, is not what the round before left there.
    bool Written(const std::string& line, uint64_t offset, uint64_t roundStart, uint64_t roundLength);
    bool Append(const std::string& bytes);

    const std::string LogPath;
    const std::string CopyPath;
    std::FILE* Copy = nullptr;
    uint64_t CopyLength = 0;
    // Where the current round's bytes begin in the copy, and how many the log has of it.
    uint64_t RoundStart = 0;
    uint64_t RoundLength = 0;
    uint64_t PreviousStart = 0;
    uint64_t PreviousLength = 0;
    int RoundCount = 0;
    bool Failed = false;

    std::thread Poller;
    std::atomic<bool> Stopping{false};
};
