#include "Record.h"

#include <cerrno>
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

void Record::Add(const std::string& jsonLine) {
    if (lines_.size() >= kMaxLines) lines_.pop_front();
    lines_.push_back(jsonLine);
    WriteFile(jsonLine);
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
