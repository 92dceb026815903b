/*
 * Keeps slots and their in-use marks in two vectors of the same length, addressed from outside by
 * indexes from 1, so slot n sits at position n - 1. A deletion only clears the mark; the old
 * content stays until Store() overwrites it, so readers must check used_ first. At() hands out a
 * pointer into slots_, which holds only until the next Resize().
 */
#include "MessageStore.h"

#include <algorithm>

int MessageStore::Used() const { return static_cast<int>(std::count(used_.begin(), used_.end(), true)); }

bool MessageStore::Resize(int size, std::string* error) {
    if (size < 1 || size > kMaxSize) {
        *error = "a storage has 1 to " + std::to_string(kMaxSize) + " slots";
        return false;
    }
    // Checked before either vector changes, so a refusal alters nothing: going from 30 to 10 slots
    // with slot 12 in use stops at i = 11.
    for (int i = size; i < Size(); ++i)
        if (used_[static_cast<size_t>(i)]) {
            *error = "slot " + std::to_string(i + 1) + " is in use";
            return false;
        }
    slots_.resize(static_cast<size_t>(size));
    used_.resize(static_cast<size_t>(size), false);
    return true;
}

int MessageStore::FirstFree() const {
    for (size_t i = 0; i < used_.size(); ++i)
        if (!used_[i]) return static_cast<int>(i) + 1;
    return 0;
}

int MessageStore::Store(const std::string& pdu, int tpduOctets) {
    const int index = FirstFree();
    if (index == 0) return 0;
    slots_[static_cast<size_t>(index - 1)] = Slot{kUnread, pdu, tpduOctets};
    used_[static_cast<size_t>(index - 1)] = true;
    return index;
}

MessageStore::Slot* MessageStore::At(int index) {
    if (!InRange(index) || !used_[static_cast<size_t>(index - 1)]) return nullptr;
    return &slots_[static_cast<size_t>(index - 1)];
}

void MessageStore::Delete(int index) {
    if (InRange(index)) used_[static_cast<size_t>(index - 1)] = false;
}

void MessageStore::DeleteByFlag(int flag) {
    for (size_t i = 0; i < slots_.size(); ++i) {
        const int stat = slots_[i].stat;
        // Flag 2 drops read and sent, flag 3 leaves just the unread ones.
        const bool drop = flag >= 4 || stat == kRead || (flag >= 2 && stat == kSent) || (flag >= 3 && stat == kUnsent);
        if (drop) used_[i] = false;
    }
}

std::vector<int> MessageStore::Indexes(int stat) const {
    std::vector<int> out;
    for (size_t i = 0; i < slots_.size(); ++i)
        if (used_[i] && (stat == kAll || slots_[i].stat == stat)) out.push_back(static_cast<int>(i) + 1);
    return out;
}
