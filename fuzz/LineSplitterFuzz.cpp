// The line splitter, for any delimiter and any chunking of the stream: its lines are those
// of a byte-at-a-time reader (a line where the bytes since the last line end with the
// delimiter, 4096 bytes without one as an incomplete piece), so they come in stream order,
// none is longer than the buffer, and how the appends cut the stream changes nothing.
//
// Input: a shape byte (the delimiter's length: mostly 1 to 4 bytes, where overlaps and near
// misses are common, now and then up to 32), the delimiter, a chunking seed (4 bytes), a
// repeat count (the stream is taken up to 8 times, to cross the buffer's end), the stream.
#include <algorithm>
#include <string>
#include <vector>

#include "FuzzCheck.h"
#include "FuzzInput.h"
#include "FuzzRandom.h"
#include "serial/LineSplitter.h"

namespace {

struct Delivery {
    std::string Bytes;
    bool Complete;
    bool operator==(const Delivery& other) const { return Bytes == other.Bytes && Complete == other.Complete; }
};

class Recorder : public LineReceiver {
public:
    void OnLine(const char* bytes, int32_t count, bool complete) override
    {
        FUZZ_CHECK(count > 0 && count <= LineSplitter::Capacity);
        Lines.push_back({std::string(bytes, static_cast<size_t>(count)), complete});
    }
    std::vector<Delivery> Lines;
};

std::vector<Delivery> ByteAtATime(const std::string& delimiter, const std::string& stream, std::string& pending)
{
    std::vector<Delivery> lines;
    const size_t d = delimiter.size();
    for (char c : stream) {
        pending += c;
        if (pending.size() >= d && pending.compare(pending.size() - d, d, delimiter) == 0) {
            lines.push_back({pending, true});
            pending.clear();
        } else if (pending.size() == static_cast<size_t>(LineSplitter::Capacity)) {
            lines.push_back({pending, false});
            pending.clear();
        }
    }
    return lines;
}

// Mostly small appends, some empty, some larger than the whole buffer.
size_t ChunkSize(FuzzRandom& random)
{
    const uint32_t r = random.Next();
    switch (r % 6) {
    case 0: return 0;
    case 1: return 1;
    case 2: return r >> 8 & 0x7;
    case 3: return r >> 8 & 0x3F;
    case 4: return r >> 8 & 0x3FF;
    default: return r >> 8 & 0x1FFF;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput input(data, size);
    const uint8_t shape = input.Byte();
    const size_t delimiterLength = (shape & 0x80) != 0 ? 1 + (shape & 0x1F) : 1 + (shape & 0x03);
    const std::string delimiter = input.Bytes(delimiterLength);
    if (delimiter.size() != delimiterLength) return 0;
    FuzzRandom random(input.Word());
    const int repeat = 1 + input.Byte() % 8;
    const std::string part = input.Rest();
    std::string stream;
    for (int i = 0; i < repeat; ++i) stream += part;

    Recorder owner;
    LineSplitter splitter(owner);
    splitter.SetDelimiter(delimiter.data(), static_cast<int32_t>(delimiter.size()));
    size_t at = 0;
    while (at < stream.size()) {
        const size_t n = std::min(ChunkSize(random), stream.size() - at);
        splitter.Append(stream.data() + at, static_cast<int32_t>(n));
        at += n;
        const LineSplitter::Positions p = splitter.CurrentPositions();
        FUZZ_CHECK(0 <= p.LineStart && p.LineStart <= p.FillPos && p.FillPos <= LineSplitter::Capacity);
    }

    // In stream order, nothing lost, nothing added: the lines and the unfinished one make the
    // stream.
    std::string joined;
    for (const Delivery& line : owner.Lines) joined += line.Bytes;
    const LineSplitter::Positions p = splitter.CurrentPositions();
    FUZZ_CHECK(stream.compare(0, joined.size(), joined) == 0);
    FUZZ_CHECK(joined.size() + static_cast<size_t>(p.FillPos - p.LineStart) == stream.size());

    std::string pending;
    FUZZ_CHECK(owner.Lines == ByteAtATime(delimiter, stream, pending));
    return 0;
}
