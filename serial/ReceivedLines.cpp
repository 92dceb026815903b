#include "serial/ReceivedLines.h"

#include <cstring>
#include <iterator>
#include <new>

#include "support/Platform.h"

ReceivedLines::ReceivedLines() : Splitter(*this), LineQueued(ThreadFlag::Create(false))
{
    Splitter.SetDelimiter("\r\n", 2);
}

ReceivedLines::~ReceivedLines() = default;

void ReceivedLines::Restart()
{
    LockHolder hold(SplitLock);
    Splitter.Reset();
    AtLineStart = true;
    PromptBegun = false;
}

void ReceivedLines::OnByte(uint8_t byte)
{
    LockHolder hold(SplitLock);
    if (PromptBegun && byte == ' ') {
        // The '>' before it is in the splitter as the start of a line: it goes with it.
        Splitter.Reset();
        PromptBegun = false;
        AtLineStart = false;
        try {
            QueueLine(Prompt);
        } catch (const std::bad_alloc&) {
        }
        return;
    }
    PromptBegun = AtLineStart && byte == '>';
    AtLineStart = false;
    const char c = static_cast<char>(byte);
    Splitter.Append(&c, 1);
}

void ReceivedLines::OnLine(const char* bytes, int32_t count, bool complete)
{
    AtLineStart = complete;
    if (count <= 0 || !complete)
        return;
    char work[LongestLine + 1];
    int32_t length = count < LongestLine ? count : LongestLine;
    std::memcpy(work, bytes, static_cast<size_t>(length));
    work[length] = '\0';
    // A line end is LF, or CR LF; a CR alone stays.
    if (length > 0 && work[length - 1] == '\n') {
        work[--length] = '\0';
        if (length > 0 && work[length - 1] == '\r')
            work[--length] = '\0';
    }
    // An LF first is the end of a line whose CR went with input taken unread (TakeUnread
    // cut the line end in two): the line is what follows it.
    int32_t first = 0;
    while (first < length && work[first] == '\n')
        ++first;
    if (length - first == 0)
        return;
    // The text ends at the first NUL: a line that begins with one is queued empty.
    try {
        QueueLine(std::string(work + first));
    } catch (const std::bad_alloc&) {
        // Out of memory: the line is dropped.
    }
}

void ReceivedLines::QueueLine(std::string&& line)
{
    {
        LockHolder hold(QueueLock);
        Queue.push_back(std::move(line));
    }
    if (LineQueued)
        LineQueued->Set();
}

std::string ReceivedLines::TakeLine()
{
    std::string line;
    LockHolder hold(QueueLock);
    if (!Queue.empty()) {
        line.swap(Queue.front());
        Queue.pop_front();
    }
    return line;
}

ReceivedLines::Unread ReceivedLines::TakeUnread()
{
    Unread unread;
    LockHolder split(SplitLock);
    unread.Partial = Splitter.PendingBytes();
    Splitter.Reset();
    AtLineStart = true;
    PromptBegun = false;
    LockHolder hold(QueueLock);
    unread.Lines.assign(std::make_move_iterator(Queue.begin()), std::make_move_iterator(Queue.end()));
    Queue.clear();
    return unread;
}

bool ReceivedLines::WaitForLine(uint32_t milliseconds)
{
    {
        LockHolder hold(QueueLock);
        if (!Queue.empty())
            return true;
    }
    if (!LineQueued) {
        Platform::SleepMs(milliseconds);
        return false;
    }
    return LineQueued->Wait(milliseconds);
}
