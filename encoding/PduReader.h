#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The octets of a received PDU, read from the front. Every read checks what is left, so that
// a PDU cut short fails with the field it ends in and nothing is read past its end.
class PduReader {
public:
    // The octets of the hexadecimal text a modem gives (either case). False, with the reason,
    // for an empty text, an odd count of digits or a character that is no digit.
    bool Load(const char* hex, std::size_t length, std::string& reason);

    // The next octet; false, with "ends in <field>" as the reason, when none is left.
    bool Octet(const char* field, uint8_t& octet, std::string& reason);

    // The next count octets (pointing into the reader); false, as Octet, when fewer are left.
    bool Take(const char* field, std::size_t count, const uint8_t*& octets, std::string& reason);

    std::size_t Left() const { return Octets.size() - At; }

private:
    std::vector<uint8_t> Octets;
    std::size_t At = 0;
};
