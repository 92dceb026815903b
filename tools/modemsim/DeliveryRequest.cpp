/*
 * Turns the key=value words of one command into encoded TPDUs. Parse decodes and checks the words,
 * Units encodes the text or data as indivisible units and settles the coding, Split picks the unit
 * at which each part begins, and IncomingPdu encodes the parts, which Parse then stores in the
 * order asked for. A step that fails returns false with a message in *error, and tpdus_ has
 * meaning just after a true result. Parse appends to tpdus_ and does not reset fault_, so each
 * request needs a fresh object.
 */
#include "DeliveryRequest.h"

#include <cstdlib>

#include "IncomingPdu.h"
#include "SmsText.h"

namespace {

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// A plus sign stays a plus sign, so "+49" needs no escape, while "%2B49" gives the same value.
bool PercentDecode(const std::string& in, std::string& out) {
    out.clear();
    for (size_t i = 0; i < in.size(); ++i) {
        if (in[i] != '%') {
            out += in[i];
            continue;
        }
        // Both digits must lie inside the string: in "a%4" the sign is at 1, and 1 + 2 >= 3
        // refuses it.
        if (i + 2 >= in.size()) return false;
        const int high = HexDigit(in[i + 1]), low = HexDigit(in[i + 2]);
        if (high < 0 || low < 0) return false;
        out += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return true;
}

// The whole text must be a number. Empty text needs its own test, because strtol then stops at the
// terminator as it does after a good number. A value too large for long is clamped by strtol and
// fails the range test. On failure out keeps its value.
bool Number(const std::string& text, long min, long max, int& out) {
    char* end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || v < min || v > max) return false;
    out = static_cast<int>(v);
    return true;
}

}  // namespace

bool DeliveryRequest::Parse(const std::vector<std::string>& words, int reference, std::string* error) {
    std::string from = "+491701234567";
    std::string scts = "2026-01-02T03:04:05+01:00";
    std::vector<uint32_t> text;
    std::vector<uint8_t> data;
    bool haveText = false, haveData = false;
    Coding coding = Coding::Auto;
    int parts = 0, refBits = 8;
    std::vector<int> order;
    for (const std::string& word : words) {
        const size_t eq = word.find('=');
        std::string key = word.substr(0, eq), value;
        // The test for npos must come first: eq + 1 would wrap to 0 and decode the whole word as a
        // value. The first "=" splits, so a value may itself contain one.
        if (eq == std::string::npos || !PercentDecode(word.substr(eq + 1), value)) {
            *error = "not key=value (percent-encoded): " + word;
            return false;
        }
        bool ok = true;
        if (key == "from") {
            from = value;
        } else if (key == "text") {
            ok = SmsText::Utf8CodePoints(value, text);
            haveText = true;
        } else if (key == "data") {
            ok = value.size() % 2 == 0;
            data.clear();
            for (size_t i = 0; ok && i < value.size(); i += 2) {
                // Pairs of hex digits make octets: "48656C" gives 48 65 6C. A bad digit still
                // pushes an octet, but ok is then false and the request is refused below.
                const int high = HexDigit(value[i]), low = HexDigit(value[i + 1]);
                ok = high >= 0 && low >= 0;
                data.push_back(static_cast<uint8_t>(high * 16 + low));
            }
            haveData = true;
        } else if (key == "coding") {
            if (value == "gsm7") coding = Coding::Gsm7;
            else if (value == "ucs2") coding = Coding::Ucs2;
            else if (value == "8bit") coding = Coding::Data;
            else ok = false;
        } else if (key == "parts") {
            ok = Number(value, 1, 255, parts);
        } else if (key == "ref") {
            ok = Number(value, 0, 65535, reference);
        } else if (key == "refbits") {
            ok = Number(value, 8, 16, refBits) && (refBits == 8 || refBits == 16);
        } else if (key == "order") {
            order.clear();
            size_t start = 0;
            // The bound includes value.size() so that an empty last item is seen: for "1," start
            // becomes 2, the item is empty and Number refuses it. After a good last item start is
            // size + 1, which ends the loop.
            while (ok && start <= value.size()) {
                size_t comma = value.find(',', start);
                if (comma == std::string::npos) comma = value.size();
                int n = 0;
                ok = Number(value.substr(start, comma - start), 1, 255, n);
                order.push_back(n);
                start = comma + 1;
            }
        } else if (key == "scts") {
            scts = value;
        } else if (key == "fault") {
            if (value == "broken") fault_ = Fault::Broken;
            else if (value == "repeat") fault_ = Fault::Repeat;
            else if (value == "empty") fault_ = Fault::Empty;
            else ok = false;
        } else {
            *error = "unknown key: " + key;
            return false;
        }
        if (!ok) {
            *error = "bad value: " + word;
            return false;
        }
    }
    // Equal flags mean both or neither. Fault::Empty lifts this rule, and with neither key the
    // steps below build one part without user data.
    if (haveText == haveData && fault_ != Fault::Empty) {
        *error = "give either text= or data=";
        return false;
    }
    if (haveData && coding != Coding::Auto && coding != Coding::Data) {
        *error = "data= goes with coding=8bit";
        return false;
    }
    if (haveData) coding = Coding::Data;
    // Checked after the loop because ref= and refbits= may come in either order, and because the
    // reference passed in must obey the limit too.
    if (refBits == 8 && reference > 255) {
        *error = "an 8-bit reference is 0 to 255";
        return false;
    }
    std::vector<uint8_t> originator, stamp;
    if (!IncomingPdu::Address(from, originator, error) || !IncomingPdu::Timestamp(scts, stamp, error)) return false;
    std::vector<std::vector<uint8_t>> units;
    if (!Units(coding, text, data, units, error)) return false;

    // A concatenation header: 00 (8-bit reference) or 08 (16-bit), with its length octet.
    const size_t headerOctets = refBits == 8 ? 6 : 7;
    const bool sevenBit = coding == Coding::Gsm7;
    const size_t single = sevenBit ? 160 : 140;
    // A header takes whole septets from a 7-bit part: 6 octets are 48 bits, so 7 septets, leaving
    // 153; 7 octets take 8 and leave 152. In octets the room is 134 or 133.
    const size_t multi = sevenBit ? 160 - (headerOctets * 8 + 6) / 7 : 140 - headerOctets;
    std::vector<size_t> starts;
    if (!Split(units, parts, single, multi, starts, error)) return false;
    const int count = static_cast<int>(starts.size());

    std::vector<std::vector<uint8_t>> built;
    for (int k = 0; k < count; ++k) {
        IncomingPdu::UserData ud;
        ud.sevenBit = sevenBit;
        // Units has replaced Auto by a real coding, so the last case is 8-bit data.
        ud.dcs = coding == Coding::Gsm7 ? 0x00 : coding == Coding::Ucs2 ? 0x08 : 0x04;
        // A message in one part carries no header, so its reference is not sent. A 16-bit
        // reference goes high octet first: 300 becomes 01 2C.
        if (count > 1) {
            if (refBits == 8)
                ud.header = {0x00, 0x03, static_cast<uint8_t>(reference), static_cast<uint8_t>(count),
                             static_cast<uint8_t>(k + 1)};
            else
                ud.header = {0x08, 0x04, static_cast<uint8_t>(reference >> 8), static_cast<uint8_t>(reference),
                             static_cast<uint8_t>(count), static_cast<uint8_t>(k + 1)};
        }
        const size_t end = k + 1 < count ? starts[k + 1] : units.size();
        for (size_t u = starts[k]; u < end; ++u) ud.body.insert(ud.body.end(), units[u].begin(), units[u].end());
        std::vector<uint8_t> tpdu = IncomingPdu::Deliver(originator, stamp, ud);
        if (fault_ == Fault::Broken) {
            // The user data ends one octet before its length says; with none, the length lies.
            if (ud.body.empty() && ud.header.empty()) tpdu.back() = 10;
            else tpdu.pop_back();
        }
        built.push_back(std::move(tpdu));
    }
    // Without order= the parts arrive in sequence.
    if (order.empty())
        for (int k = 1; k <= count; ++k) order.push_back(k);
    // The list may repeat a part or leave one out: with two parts "2,2" delivers the second twice
    // and the first not at all. That is why the parts are copied here and not moved.
    for (int n : order) {
        if (n > count) {
            *error = "order names part " + std::to_string(n) + " of " + std::to_string(count);
            return false;
        }
        tpdus_.push_back(built[static_cast<size_t>(n - 1)]);
    }
    return true;
}

// Auto takes GSM 7-bit if every character has septets there, and otherwise UCS-2 for the whole
// text. An explicit Gsm7 fails instead of falling back.
bool DeliveryRequest::Units(Coding& coding, const std::vector<uint32_t>& text, const std::vector<uint8_t>& data,
                            std::vector<std::vector<uint8_t>>& units, std::string* error) {
    units.clear();
    if (coding == Coding::Data) {
        for (uint8_t b : data) units.push_back({b});
        return true;
    }
    if (coding != Coding::Ucs2) {
        for (uint32_t cp : text) {
            std::vector<uint8_t> septets = SmsText::Gsm7Septets(cp);
            if (septets.empty()) {
                if (coding == Coding::Gsm7) {
                    *error = "a character outside the GSM 7-bit alphabet: U+" + std::to_string(cp);
                    return false;
                }
                // Emptying the units makes the size comparison below fail, which leads on to
                // UCS-2. An empty text passes that comparison as 0 == 0 and becomes GSM 7-bit.
                units.clear();
                break;
            }
            units.push_back(std::move(septets));
        }
        if (units.size() == text.size()) {
            coding = Coding::Gsm7;
            return true;
        }
    }
    coding = Coding::Ucs2;
    for (uint32_t cp : text) units.push_back(SmsText::Utf16Octets(cp));
    return true;
}

// parts is 0 for as many as needed, 1 for a message that must fit without a header, or the exact
// number wanted.
bool DeliveryRequest::Split(const std::vector<std::vector<uint8_t>>& units, int parts, size_t single, size_t multi,
                            std::vector<size_t>& starts, std::string* error) {
    starts = {0};
    size_t total = 0;
    for (const auto& u : units) total += u.size();
    if (parts == 0 && total <= single) return true;
    if (parts == 1) {
        if (total <= single) return true;
        *error = "the text does not fit one message";
        return false;
    }
    if (parts > 0) {
        // The same number of characters in each part, the last one the rest.
        const size_t per = (units.size() + static_cast<size_t>(parts) - 1) / static_cast<size_t>(parts);
        // Rounding up can use the units too soon: 5 units in 4 parts give 2 each and just 3 parts,
        // so the request is refused. With no units per is 0, and testing that first keeps
        // units.size() - 1 from wrapping.
        if (per == 0 || (units.size() - 1) / per + 1 != static_cast<size_t>(parts)) {
            *error = "cannot cut " + std::to_string(units.size()) + " characters into " + std::to_string(parts) + " parts";
            return false;
        }
        // For 10 units in 3 parts per is 4, and the parts begin at 0, 4 and 8.
        for (size_t s = per; s < units.size(); s += per) starts.push_back(s);
    } else {
        size_t used = 0;
        for (size_t u = 0; u < units.size(); ++u) {
            // A unit that does not fit moves whole to the next part: two septets after 152 of 153
            // start a new part and leave one septet unused.
            if (used + units[u].size() > multi) {
                starts.push_back(u);
                used = 0;
            }
            used += units[u].size();
        }
    }
    for (size_t k = 0; k < starts.size(); ++k) {
        const size_t end = k + 1 < starts.size() ? starts[k + 1] : units.size();
        size_t size = 0;
        for (size_t u = starts[k]; u < end; ++u) size += units[u].size();
        // This matters for a given number of parts, which are cut by characters and not by size:
        // 400 characters of one septet in 2 parts need 200 each, over the 153.
        if (size > multi) {
            *error = "a part holds at most " + std::to_string(multi) + (single == 160 ? " septets" : " octets");
            return false;
        }
    }
    // The header has one octet for the count and one for the part's number.
    if (starts.size() > 255) {
        *error = "a message has at most 255 parts";
        return false;
    }
    return true;
}
