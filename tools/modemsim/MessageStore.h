#pragma once

#include <string>
#include <vector>

// A modem's message storage ("SM"): numbered slots from 1, each empty or holding one PDU
// (service-centre field and TPDU, in hex) with its status as AT+CMGL and AT+CMGR give it.
class MessageStore {
public:
    enum Stat { kUnread = 0, kRead = 1, kUnsent = 2, kSent = 3, kAll = 4 };
    struct Slot {
        int stat = kUnread;
        std::string pdu;
        int tpduOctets = 0;
    };

    static constexpr int kDefaultSize = 30;
    static constexpr int kMaxSize = 255;

    int Size() const { return static_cast<int>(slots_.size()); }
    int Used() const;
    // A new size keeps what is stored: false when a slot in use would be cut off.
    bool Resize(int size, std::string* error);
    // The index where the PDU went, 0 when every slot is taken.
    int Store(const std::string& pdu, int tpduOctets);
    int FirstFree() const;
    Slot* At(int index);
    bool InRange(int index) const { return index >= 1 && index <= Size(); }
    void Delete(int index);
    // AT+CMGD's delete flag: 1 the read ones, 2 also the sent, 3 also the unsent, 4 all.
    void DeleteByFlag(int flag);
    // The indexes of the slots with the status, every one in use for kAll.
    std::vector<int> Indexes(int stat) const;

private:
    std::vector<Slot> slots_ = std::vector<Slot>(kDefaultSize);
    std::vector<bool> used_ = std::vector<bool>(kDefaultSize, false);
};
