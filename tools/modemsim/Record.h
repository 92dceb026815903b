#pragma once

#include <cstdio>
#include <deque>
#include <string>

// What the simulator saw and did: JSON lines, kept in memory for the control socket and
// appended to a file (flushed per line) when one is given.
class Record {
public:
    Record() = default;
    ~Record();
    Record(const Record&) = delete;
    Record& operator=(const Record&) = delete;

    bool OpenFile(const std::string& path, std::string* error);
    // With stamps, every line gets "us": the monotonic clock (CLOCK_MONOTONIC, as a host's
    // steady clock) in microseconds when it was made, so that its times line up with a host's.
    void SetStamps(bool stamps) { stamps_ = stamps; }
    bool Stamps() const { return stamps_; }
    static long long NowUs();
    void Add(const std::string& jsonLine);
    // Empties the memory copy; the file keeps everything and gets a marker line.
    void Clear();
    const std::deque<std::string>& Lines() const { return lines_; }

private:
    void WriteFile(const std::string& line);

    // Bounds the memory of a long-running simulator; the file keeps the full history.
    static constexpr size_t kMaxLines = 200000;
    std::deque<std::string> lines_;
    std::FILE* file_ = nullptr;
    bool stamps_ = false;
};
