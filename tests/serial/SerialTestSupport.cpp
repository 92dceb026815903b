/*
 * Writes the settings file, has the trace log load it, and reads the log back so that tests can
 * check what was traced. UseSettings comes first in a test; a TraceWatch then remembers how long
 * the log file is, and its queries read the file again from that point.
 */
#include "SerialTestSupport.h"

#include <fstream>
#include <sstream>

#include "support/Platform.h"
#include "support/SettingsFile.h"
#include "support/TraceLog.h"

namespace SerialTest {

bool UseSettings(const std::string& moreSections)
{
    const std::string settings = SettingsFile::SettingsPath();
    std::ofstream out(settings, std::ios::binary | std::ios::trunc);
    out << "[OutputInfoToFile]\r\nToFile=1\r\nOverride=1\r\n" << moreSections;
    out.close();
    // Checked after close, so that a failed flush counts too.
    if (!out)
        return false;
    TraceLog::Instance().LoadSettings(SettingsFile::LogPath().c_str(), settings.c_str());
    return TraceLog::Instance().IsOpen();
}

std::string ReadWholeFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TraceWatch::TraceWatch() : Start(ReadWholeFile(SettingsFile::LogPath()).size()) {}

std::string TraceWatch::Text() const
{
    const std::string all = ReadWholeFile(SettingsFile::LogPath());
    // A log no longer than Start gives an empty text.
    return all.size() > Start ? all.substr(Start) : std::string();
}

int TraceWatch::Count(const std::string& needle) const
{
    const std::string text = Text();
    int count = 0;
    // Goes on after the whole match: "aa" counts once in "aaa".
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + needle.size()))
        ++count;
    return count;
}

bool TraceWatch::WaitFor(const std::string& needle, int timeoutMs) const
{
    const uint64_t end = Platform::MonotonicMs() + static_cast<uint64_t>(timeoutMs);
    for (;;) {
        // Looked at before the clock, so a timeout of 0 still checks once.
        if (Text().find(needle) != std::string::npos)
            return true;
        if (Platform::MonotonicMs() >= end)
            return false;
        Platform::SleepMs(20);
    }
}

}  // namespace SerialTest
