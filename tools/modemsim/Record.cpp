/*
 * Builds JSON log lines into a bounded queue in memory and copies them to an append-only file when
 * one was opened. Without a file, adding and clearing still work on the memory copy alone.
 */
#include "Record.h"

#include <cerrno>
#include <chrono>
#include <cstring>

#include "JsonLine.h"

Record::~Record() {
    if (file_) std::fclose(file_);
}

bool Record::OpenFile(const std::string& path, std::string* error) {
    file_ = std::fopen(path.c_str(), "a");
    if (!file_) {
        *error = "cannot open record file " + path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

long long Record::NowUs() {
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

void Record::Add(const std::string& jsonLine) {
    std::string line = jsonLine;
    // The stamp goes inside the closing brace, so {"com":5} becomes {"com":5,"us":123}; a line
    // that does not end in a brace stays as it is.
    if (stamps_ && !line.empty() && line.back() == '}')
        line.insert(line.size() - 1, ",\"us\":" + std::to_string(NowUs()));
    if (lines_.size() >= kMaxLines) lines_.pop_front();
    lines_.push_back(line);
    WriteFile(line);
}

void Record::Clear() {
    lines_.clear();
    WriteFile(JsonLine().Add("com", 0).Add("type", "clear").Text());
}

void Record::WriteFile(const std::string& line) {
    if (!file_) return;
    std::fputs(line.c_str(), file_);
    std::fputc('\n', file_);
    std::fflush(file_);
}
