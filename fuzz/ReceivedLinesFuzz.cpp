// The port's line handling on any byte stream, fed byte by byte as the event thread feeds it,
// with the engine's takes and drops in between: lines never longer than 1023 bytes, never
// with a NUL, and a prompt exactly where "> " stands at the start of a line, or is a whole
// line (checked against a model of that rule).
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzCheck.h"
#include "FuzzInput.h"
#include "serial/ReceivedLines.h"

namespace {

// The prompt rule, on its own: counts the prompts of a stream.
struct PromptModel {
    bool AtStart = true;
    bool Begun = false;
    std::string Pending;
    int Prompts = 0;

    void Byte(char b)
    {
        if (Begun && b == ' ') {
            ++Prompts;
            Pending.clear();
            Begun = false;
            AtStart = false;
            return;
        }
        Begun = AtStart && b == '>';
        AtStart = false;
        Pending += b;
        if (Pending.size() >= 2 && Pending.compare(Pending.size() - 2, 2, "\r\n") == 0) {
            // A line that reads "> " but did not start one ("> > ") is taken as a prompt too.
            if (Text(Pending) == "> ") ++Prompts;
            AtStart = true;
            Pending.clear();
        } else if (Pending.size() == 4096) {
            Pending.clear();
        }
    }
    // What the line handling makes of a whole line: at most 1023 bytes, its end taken off,
    // the LFs before it too (a line end whose CR was dropped), cut at a NUL.
    static std::string Text(const std::string& line)
    {
        std::string text = line.substr(0, static_cast<size_t>(ReceivedLines::LongestLine));
        if (!text.empty() && text.back() == '\n') {
            text.pop_back();
            if (!text.empty() && text.back() == '\r') text.pop_back();
        }
        text.erase(0, text.find_first_not_of('\n'));
        return text.substr(0, text.find('\0'));
    }
    void Drop()
    {
        AtStart = true;
        Begun = false;
        Pending.clear();
    }
};

int CountLine(const std::string& line)
{
    FUZZ_CHECK(line.size() <= static_cast<size_t>(ReceivedLines::LongestLine));
    FUZZ_CHECK(line.find('\0') == std::string::npos);
    return line == ReceivedLines::Prompt ? 1 : 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput input(data, size);
    // The first bytes steer: how often the engine takes a line, and drops what is unread.
    const unsigned takeEvery = 1 + input.Byte() % 16;
    const unsigned dropEvery = 1 + input.Word() % 4096;
    const std::string stream = input.Rest();

    ReceivedLines lines;
    PromptModel model;
    int prompts = 0;
    for (size_t i = 0; i < stream.size(); ++i) {
        lines.OnByte(static_cast<uint8_t>(stream[i]));
        model.Byte(stream[i]);
        if (i % takeEvery == 0) prompts += CountLine(lines.TakeLine());
        if (i % dropEvery == dropEvery - 1) {
            const ReceivedLines::Unread unread = lines.TakeUnread();
            for (const std::string& line : unread.Lines) prompts += CountLine(line);
            FUZZ_CHECK(unread.Partial.size() < 4096);
            model.Drop();
        }
    }
    for (const std::string& line : lines.TakeUnread().Lines) prompts += CountLine(line);
    FUZZ_CHECK(prompts == model.Prompts);
    return 0;
}
