#include "encoding/ConcatHeader.h"

namespace ConcatHeader {

namespace {

constexpr uint8_t ConcatenatedEightBit = 0x00;

}  // namespace

std::vector<uint8_t> Build(uint8_t reference, uint8_t count, uint8_t number)
{
    return {static_cast<uint8_t>(Octets - 1), ConcatenatedEightBit, 3, reference, count, number};
}

}  // namespace ConcatHeader
