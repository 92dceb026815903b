#include "serial/LineSplitter.h"

#include <cstring>

LineSplitter::LineSplitter(LineReceiver& owner)
    : Owner(owner), Delimiter(), DelimiterLength(0), LineBuffer(), FillPos(0), ScanPos(0), LineStart(0)
{
    Reset();
    SetDelimiter("\n", 1);
}

LineSplitter::~LineSplitter() = default;

bool LineSplitter::SetDelimiter(const char* bytes, int32_t count)
{
    if (bytes == nullptr || count < 1)
        return true;
    if (count > MaxDelimiterLength)
        count = MaxDelimiterLength;
    std::memset(Delimiter, 0, sizeof Delimiter);
    std::memcpy(Delimiter, bytes, static_cast<size_t>(count));
    DelimiterLength = count;
    return true;
}

void LineSplitter::Reset()
{
    std::memset(LineBuffer, 0, sizeof LineBuffer);
    FillPos = 0;
    ScanPos = 0;
    LineStart = 0;
}

LineSplitter::Positions LineSplitter::CurrentPositions() const
{
    return Positions{FillPos, ScanPos, LineStart};
}

std::string LineSplitter::PendingBytes() const
{
    return std::string(LineBuffer + LineStart, static_cast<size_t>(FillPos - LineStart));
}

bool LineSplitter::Append(const char* bytes, int32_t count)
{
    if (bytes == nullptr || count < 1)
        return true;
    if (count > Capacity - FillPos) {
        MakeRoom();
        if (count > Capacity - FillPos) {
            // Feed the bytes in pieces: the first fills the buffer exactly, the others are
            // whole buffers, and each piece is scanned before the next one comes.
            int32_t piece = Capacity - FillPos;
            while (count > 0) {
                Append(bytes, piece);
                bytes += piece;
                count -= piece;
                piece = count >= Capacity ? Capacity : count;
            }
            return true;
        }
    }
    std::memcpy(LineBuffer + FillPos, bytes, static_cast<size_t>(count));
    FillPos += count;
    Scan();
    return true;
}

// Moves the unfinished line to the front of the buffer.
void LineSplitter::MakeRoom()
{
    int32_t length;
    if (ScanPos <= 0)
        length = 0;
    else if (ScanPos < DelimiterLength)
        length = ScanPos - LineStart;
    else
        length = ScanPos - 1 - LineStart;
    std::memmove(LineBuffer, LineBuffer + LineStart, static_cast<size_t>(length));
    FillPos = length;
    ScanPos = length;
    LineStart = 0;
}

bool LineSplitter::DelimiterEndsAt(int32_t position) const
{
    return std::memcmp(LineBuffer + position - DelimiterLength, Delimiter,
                       static_cast<size_t>(DelimiterLength)) == 0;
}

void LineSplitter::Scan()
{
    if (FillPos < DelimiterLength) {
        ScanPos = FillPos;
        return;
    }
    if (ScanPos < DelimiterLength)
        ScanPos = DelimiterLength;
    while (ScanPos <= FillPos) {
        // A delimiter counts only within the current line: bytes of a line already handed
        // over never end another one, so the cut does not depend on how the bytes came.
        if (ScanPos - LineStart >= DelimiterLength && DelimiterEndsAt(ScanPos)) {
            Owner.OnLine(LineBuffer + LineStart, ScanPos - LineStart, true);
            if (ScanPos == FillPos) {
                Reset();
                return;
            }
            LineStart = ScanPos;
        }
        ++ScanPos;
    }
    if (FillPos == Capacity && LineStart == 0) {
        Owner.OnLine(LineBuffer, Capacity, false);
        Reset();
    }
}
