/*
 * Encodes addresses, time stamps and whole TPDUs as octets, and octets as hex text. Address,
 * NumberAddress, Timestamp and UtcTimestamp give finished fields, which Deliver and StatusReport
 * join in a fixed order without checking them. Digits pass through Bcd or Swapped, and 7-bit text
 * through PackSeptets. The functions share no state, and Address and Timestamp write to out just
 * when they succeed.
 */
#include "IncomingPdu.h"

#include <cctype>

#include "SmsText.h"

namespace {

// Two decimal digits with the tens in the low nibble: 26 becomes 0x62. The value must be 0 to 99.
uint8_t Swapped(int value) { return static_cast<uint8_t>(((value % 10) << 4) | (value / 10)); }

// Digits as semi-octets, low nibble first, an odd count filled with F.
std::vector<uint8_t> Bcd(const std::string& digits) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i < digits.size(); i += 2) {
        const auto nibble = [](char c) -> uint8_t {
            switch (c) {
            case '*': return 0xA;
            case '#': return 0xB;
            case 'a': return 0xC;
            case 'b': return 0xD;
            case 'c': return 0xE;
            default: return static_cast<uint8_t>(c - '0');
            }
        };
        const uint8_t low = nibble(digits[i]);
        // For "12345" the octets are 21 43 F5, the F filling the place of a sixth digit.
        const uint8_t high = i + 1 < digits.size() ? nibble(digits[i + 1]) : 0xF;
        out.push_back(static_cast<uint8_t>((high << 4) | low));
    }
    return out;
}

bool AllDigits(const std::string& s) {
    // Without this an empty string would pass as a number, since the loop would find nothing
    // wrong.
    if (s.empty()) return false;
    for (char c : s)
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

}  // namespace

// Septet i begins at bit (firstSeptet + i) * 7, counted from the lowest bit of the first octet.
// The septets 68 65 give E8 32: the lowest bit of 65 fills the top of the first octet and its
// other six bits open the second.
std::vector<uint8_t> IncomingPdu::PackSeptets(const std::vector<uint8_t>& septets, size_t firstSeptet) {
    const size_t total = firstSeptet + septets.size();
    std::vector<uint8_t> out((total * 7 + 7) / 8, 0);
    for (size_t i = 0; i < septets.size(); ++i) {
        const size_t bit = (firstSeptet + i) * 7;
        const unsigned value = septets[i] & 0x7F;
        out[bit / 8] |= static_cast<uint8_t>(value << (bit % 8));
        // A septet that begins at bit 0 or 1 of an octet ends within it. Leaving the next octet
        // alone then also keeps the write inside out: the last of 8 septets begins at bit 49 and
        // ends octet 6, the last of 7.
        if (bit % 8 > 1) out[bit / 8 + 1] |= static_cast<uint8_t>(value >> (8 - bit % 8));
    }
    return out;
}

std::vector<uint8_t> IncomingPdu::NumberAddress(const std::string& digits, int toa) {
    // The length counts digits, not octets: "12345" of type 0x91 becomes 05 91 21 43 F5.
    std::vector<uint8_t> out = {static_cast<uint8_t>(digits.size()), static_cast<uint8_t>(toa)};
    for (uint8_t b : Bcd(digits)) out.push_back(b);
    return out;
}

bool IncomingPdu::Address(const std::string& who, std::vector<uint8_t>& out, std::string* error) {
    if (who.size() > 1 && who[0] == '+' && AllDigits(who.substr(1))) {
        if (who.size() - 1 > 20) {
            *error = "a number has at most 20 digits";
            return false;
        }
        out = NumberAddress(who.substr(1), 0x91);
        return true;
    }
    if (AllDigits(who)) {
        if (who.size() > 20) {
            *error = "a number has at most 20 digits";
            return false;
        }
        out = NumberAddress(who, 0xA1);
        return true;
    }
    std::vector<uint32_t> points;
    // What is not wholly digits after an optional plus sign comes here, so "+" alone or "+49x" is
    // treated as a name.
    if (who.empty() || !SmsText::Utf8CodePoints(who, points)) {
        *error = "the sender is neither a number nor a name in UTF-8";
        return false;
    }
    std::vector<uint8_t> septets;
    for (uint32_t cp : points) {
        const std::vector<uint8_t> s = SmsText::Gsm7Septets(cp);
        if (s.empty()) {
            *error = "the sender's name has a character outside the GSM 7-bit alphabet";
            return false;
        }
        septets.insert(septets.end(), s.begin(), s.end());
    }
    // The limit applies to encoded septets, so a character that takes two of them counts twice.
    if (septets.size() > 11) {
        *error = "an alphanumeric sender has at most 11 septets";
        return false;
    }
    // Five septets are 35 bits: they fill 5 octets here, but the length below is 9 semi-octets.
    const std::vector<uint8_t> packed = PackSeptets(septets, 0);
    // The length counts the semi-octets that carry the name's bits.
    out = {static_cast<uint8_t>((septets.size() * 7 + 3) / 4), 0xD0};
    out.insert(out.end(), packed.begin(), packed.end());
    return true;
}

bool IncomingPdu::Timestamp(const std::string& text, std::vector<uint8_t>& out, std::string* error) {
    // YYYY-MM-DDThh:mm:ss+hh:mm
    static const char kShape[] = "dddd-dd-ddTdd:dd:dd?dd:dd";
    // The length is compared first, so that the fixed positions read below all exist. The 1 taken
    // off is the pattern's terminator.
    bool shaped = text.size() == sizeof kShape - 1;
    for (size_t i = 0; shaped && i < text.size(); ++i) {
        const char want = kShape[i];
        const char c = text[i];
        if (want == 'd') shaped = std::isdigit(static_cast<unsigned char>(c)) != 0;
        else if (want == '?') shaped = c == '+' || c == '-';
        else shaped = c == want;
    }
    if (!shaped) {
        *error = "a time stamp is YYYY-MM-DDThh:mm:ss+hh:mm";
        return false;
    }
    // The shape test guarantees digits at these positions, so stoi does not throw.
    const auto number = [&](size_t at, size_t n) { return std::stoi(text.substr(at, n)); };
    const int year = number(0, 4), month = number(5, 2), day = number(8, 2);
    const int hour = number(11, 2), minute = number(14, 2), second = number(17, 2);
    const int zoneMinutes = number(20, 2) * 60 + number(23, 2);
    // The zone stops at 79 quarters because its tens digit must fit three bits, the fourth bit of
    // that nibble being the sign.
    if (year < 2000 || year > 2099 || month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 ||
        second > 59 || zoneMinutes % 15 != 0 || zoneMinutes / 15 > 79) {
        *error = "time stamp out of range (years 2000 to 2099, zones in quarters of an hour): " + text;
        return false;
    }
    // +01:00 is 4 quarters and gives 0x40; -03:30 is 14 quarters, 0x41, and with the sign 0x49.
    // The clock fields stay in local time as given.
    const int quarters = zoneMinutes / 15;
    uint8_t zone = Swapped(quarters);
    if (text[19] == '-') zone |= 0x08;  // the sign is bit 3 of the zone's octet
    out = {Swapped(year % 100), Swapped(month), Swapped(day), Swapped(hour), Swapped(minute), Swapped(second), zone};
    return true;
}

std::vector<uint8_t> IncomingPdu::UtcTimestamp(std::time_t when) {
    std::tm utc{};
    gmtime_r(&when, &utc);
    // tm_year counts from 1900 and tm_mon from 0: 2026 is stored as 126, which leaves 26.
    return {Swapped(utc.tm_year % 100), Swapped(utc.tm_mon + 1), Swapped(utc.tm_mday), Swapped(utc.tm_hour),
            Swapped(utc.tm_min),        Swapped(utc.tm_sec),     0x00};
}

std::vector<uint8_t> IncomingPdu::Deliver(const std::vector<uint8_t>& originator, const std::vector<uint8_t>& scts,
                                          const UserData& data) {
    // TP-MTI 00 (deliver), TP-MMS set (no more messages waiting), TP-UDHI with a header.
    std::vector<uint8_t> out = {static_cast<uint8_t>(data.header.empty() ? 0x04 : 0x44)};
    // The originator brings its own length octet, but the time stamp has none, so scts must be
    // exactly the seven octets that Timestamp or UtcTimestamp gives.
    out.insert(out.end(), originator.begin(), originator.end());
    out.push_back(0x00);  // TP-PID
    out.push_back(static_cast<uint8_t>(data.dcs));
    out.insert(out.end(), scts.begin(), scts.end());
    std::vector<uint8_t> header;
    if (!data.header.empty()) {
        header.push_back(static_cast<uint8_t>(data.header.size()));
        header.insert(header.end(), data.header.begin(), data.header.end());
    }
    if (data.sevenBit) {
        // The septets start after the header and its fill bits; TP-UDL counts septets.
        const size_t headerSeptets = (header.size() * 8 + 6) / 7;
        // With a header of 6 octets, 48 bits, the body starts at septet 7, which is bit 49, after
        // one fill bit. PackSeptets leaves the bits before that at zero.
        std::vector<uint8_t> packed = PackSeptets(data.body, headerSeptets);
        // Writing whole octets over the front loses no text, because the body's first bit lies
        // beyond the header's last octet.
        for (size_t i = 0; i < header.size(); ++i) packed[i] = header[i];
        // A full part with a 6-octet header counts 7 + 153 = 160 septets.
        out.push_back(static_cast<uint8_t>(headerSeptets + data.body.size()));
        out.insert(out.end(), packed.begin(), packed.end());
    } else {
        out.push_back(static_cast<uint8_t>(header.size() + data.body.size()));
        out.insert(out.end(), header.begin(), header.end());
        out.insert(out.end(), data.body.begin(), data.body.end());
    }
    return out;
}

std::vector<uint8_t> IncomingPdu::StatusReport(int reference, const std::vector<uint8_t>& recipient,
                                               const std::vector<uint8_t>& scts, const std::vector<uint8_t>& done,
                                               int status) {
    // TP-MTI 10 (status report), TP-MMS set, TP-SRQ clear: the result of an SMS-SUBMIT.
    std::vector<uint8_t> out = {0x06, static_cast<uint8_t>(reference)};
    // These three fields have no separators, so their order is what tells a decoder which time
    // stamp is which. The reference above keeps just its low octet.
    out.insert(out.end(), recipient.begin(), recipient.end());
    out.insert(out.end(), scts.begin(), scts.end());
    out.insert(out.end(), done.begin(), done.end());
    out.push_back(static_cast<uint8_t>(status));
    return out;
}

std::string IncomingPdu::ServiceCentre(const std::string& number) {
    const bool international = !number.empty() && number[0] == '+';
    std::string digits = international ? number.substr(1) : number;
    // Text that is not a number gives a field of length zero, with neither type nor digits.
    if (!AllDigits(digits)) return "00";
    const std::vector<uint8_t> bcd = Bcd(digits);
    // Unlike in an address, the length counts octets and includes the type: "+12345" gives 04 91
    // 21 43 F5.
    std::vector<uint8_t> field = {static_cast<uint8_t>(bcd.size() + 1),
                                  static_cast<uint8_t>(international ? 0x91 : 0x81)};
    field.insert(field.end(), bcd.begin(), bcd.end());
    return Hex(field);
}

std::string IncomingPdu::Hex(const std::vector<uint8_t>& octets) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (uint8_t b : octets) {
        out += kHex[b >> 4];
        out += kHex[b & 0xF];
    }
    return out;
}
