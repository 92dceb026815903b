#include "SimDelivery.h"

namespace {

// Blanks, percent signs and bytes outside printable ASCII as %XX: one word per value.
std::string Encode(const std::string& value) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (char ch : value) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (c > 0x20 && c < 0x7F && c != '%') {
            out += ch;
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
        }
    }
    return out;
}

}  // namespace

std::string SimDelivery::Words() const {
    std::string out;
    const auto add = [&out](const char* key, const std::string& value) {
        if (value.empty()) return;
        out += (out.empty() ? "" : " ") + std::string(key) + "=" + Encode(value);
    };
    add("from", from);
    // An empty text is still a text (an empty message) unless data or a fault says otherwise.
    if (data.empty() && (fault != "empty" || !text.empty()))
        out += (out.empty() ? "" : " ") + std::string("text=") + Encode(text);
    add("data", data);
    add("coding", coding);
    if (parts > 0) add("parts", std::to_string(parts));
    if (reference >= 0) add("ref", std::to_string(reference));
    if (refBits != 8) add("refbits", std::to_string(refBits));
    std::string sequence;
    for (int n : order) sequence += (sequence.empty() ? "" : ",") + std::to_string(n);
    add("order", sequence);
    add("scts", scts);
    add("fault", fault);
    return out;
}
