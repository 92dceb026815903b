#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The "deliver" control command: a message that the network brings to a modem, given as
// key=value words, turned into the SMS-DELIVER TPDUs of its parts in the order they are to
// arrive.
class DeliveryRequest {
public:
    enum class Fault {
        None,
        Broken,  // every part's user data is cut one octet short of its length
        Repeat,  // every indication comes twice
        Empty,   // nothing is stored: an indication for a free slot
    };

    // words: from=, text=, data=, coding=, parts=, ref=, refbits=, order=, scts=, fault=
    // (values percent-encoded: %20 is a blank). reference: the concatenation reference
    // used when the words give none.
    bool Parse(const std::vector<std::string>& words, int reference, std::string* error);

    const std::vector<std::vector<uint8_t>>& Tpdus() const { return tpdus_; }
    Fault TheFault() const { return fault_; }

private:
    enum class Coding { Auto, Gsm7, Ucs2, Data };

    // One character (or one octet of data) per unit: a part never splits a unit.
    static bool Units(Coding& coding, const std::vector<uint32_t>& text, const std::vector<uint8_t>& data,
                      std::vector<std::vector<uint8_t>>& units, std::string* error);
    // The units' split into parts: the index of each part's first unit.
    static bool Split(const std::vector<std::vector<uint8_t>>& units, int parts, size_t single, size_t multi,
                      std::vector<size_t>& starts, std::string* error);

    std::vector<std::vector<uint8_t>> tpdus_;
    Fault fault_ = Fault::None;
};
