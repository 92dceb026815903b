/*
 * Turns the hexadecimal text of one SMS-SUBMIT into a filled SubmitPdu, or into a partly filled
 * one with an error. Decode converts the digits to octets, then moves a Reader through them once,
 * in the order in which the fields are sent, so each step relies on the ones before it. The data
 * coding scheme sets how the user data length is counted, and the header's size sets where the
 * text begins. The first failed check ends the work, and fields already read keep their values
 * beside the error.
 */
#include "PduDecoder.h"

#include <cstdint>
#include <vector>

#include "SmsText.h"

namespace {

// The value of one hexadecimal digit in either case, or -1, which Decode turns into a refusal of
// the whole PDU.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Semi-octet digits of an address: low nibble first, F filler only as the last one.
bool BcdDigits(const uint8_t* data, size_t octets, int digits, std::string& out) {
    // Fifteen symbols for nibbles 0 to 14. The filler 0xF has no entry, so it must be refused
    // before the lookup or the index would run past the digits.
    static const char kDigit[] = "0123456789*#abc";
    for (int i = 0; i < digits; ++i) {
        // Octets 0x21 0x43 give "1234": the low nibble of each comes first.
        uint8_t octet = data[i / 2];
        unsigned nibble = (i % 2 == 0) ? (octet & 0x0F) : (octet >> 4);
        if (nibble == 0xF) return false;
        out += kDigit[nibble];
    }
    // An odd count leaves the last high nibble unused, and it must hold the filler: 0x21 0xF3 with
    // three digits is "123". An odd count also means at least one octet, so the index cannot wrap.
    if (digits % 2 == 1 && (data[octets - 1] >> 4) != 0xF) return false;
    return true;
}

// Alphabet of a data coding scheme (3GPP TS 23.038): 0 GSM 7-bit, 1 8-bit, 2 UCS2, -1 none.
int Alphabet(int dcs) {
    int group = dcs >> 4;
    // In these groups bits 2 and 3 hold the alphabet: 0x08 gives 2 and 0x04 gives 1. The value 3
    // is reserved and refused.
    if (group <= 7) {
        if (dcs & 0x20) return -1;  // compressed
        int a = (dcs >> 2) & 3;
        return a == 3 ? -1 : a;
    }
    if (group == 0xC || group == 0xD) return 0;
    if (group == 0xE) return 2;
    if (group == 0xF) return (dcs & 0x04) ? 1 : 0;
    return -1;
}

// A forward cursor over the octets. pos_ never passes the end, which keeps the unsigned
// subtractions from wrapping. It holds a reference, so the vector must outlive it and must not
// change while pointers from Take are in use.
class Reader {
public:
    explicit Reader(const std::vector<uint8_t>& bytes) : bytes_(bytes) {}
    bool Take(int& value) {
        // On failure the value is left untouched, which is why a field that was not reached keeps
        // its -1.
        if (pos_ >= bytes_.size()) return false;
        value = bytes_[pos_++];
        return true;
    }
    const uint8_t* Take(size_t n) {
        // Either all n octets are taken or none. Asking for 0 octets at the very end succeeds, as
        // an empty destination address or empty user data needs.
        if (bytes_.size() - pos_ < n) return nullptr;
        const uint8_t* p = bytes_.data() + pos_;
        pos_ += n;
        return p;
    }
    size_t Left() const { return bytes_.size() - pos_; }

private:
    const std::vector<uint8_t>& bytes_;
    size_t pos_ = 0;
};

// Walks the information elements of a header (after its length octet); false when one runs
// past its end. A later concatenation element overrides an earlier one.
bool ConcatenationElement(const uint8_t* header, size_t octets, SubmitPdu& pdu) {
    for (size_t i = 0; i < octets;) {
        // An element needs its identifier and its length octet. This check also keeps the
        // subtraction of 2 below from wrapping.
        if (octets - i < 2) return false;
        const uint8_t element = header[i];
        const size_t length = header[i + 1];
        const uint8_t* data = header + i + 2;
        if (octets - i - 2 < length) return false;
        if (element == 0x00 && length == 3) {
            pdu.partReference = data[0];
            pdu.partCount = data[1];
            pdu.partNumber = data[2];
        } else if (element == 0x08 && length == 4) {
            // The high octet of the 16-bit reference comes first: 0x01 0x02 gives 258.
            pdu.partReference = data[0] * 256 + data[1];
            pdu.partCount = data[2];
            pdu.partNumber = data[3];
        }
        // Elements of other kinds, or with an unexpected length, are stepped over by their own
        // length.
        i += 2 + length;
    }
    return true;
}

}  // namespace

SubmitPdu PduDecoder::Decode(const std::string& hex) {
    SubmitPdu pdu;
    // Returns a copy of what has been decoded so far, with ok still false.
    const auto fail = [&pdu](const char* why) {
        pdu.error = why;
        return pdu;
    };
    if (hex.empty()) return fail("empty PDU");
    if (hex.size() % 2 != 0) return fail("odd number of hexadecimal digits");
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i < hex.size(); i += 2) {
        int hi = HexValue(hex[i]);
        int lo = HexValue(hex[i + 1]);
        if (hi < 0 || lo < 0) return fail("not hexadecimal");
        bytes.push_back(static_cast<uint8_t>(hi * 16 + lo));
    }
    Reader in(bytes);

    int scaLength = 0;
    // The result needs no check: the text is neither empty nor odd in length, so there is at least
    // one octet.
    in.Take(scaLength);
    pdu.scaLength = scaLength;
    if (scaLength > 0) {
        const uint8_t* sca = in.Take(static_cast<size_t>(scaLength));
        if (!sca) return fail("service-centre address cut short");
        std::string digits;
        // This length counts octets and includes the type octet. A length of 7 leaves 6 octets or
        // 12 semi-octets, and a filler in the last one makes it 11 digits.
        int count = (scaLength - 1) * 2;
        if (count > 0 && (sca[scaLength - 1] >> 4) == 0xF) --count;
        if (!BcdDigits(sca + 1, static_cast<size_t>(scaLength - 1), count, digits))
            return fail("bad service-centre digits");
        pdu.scaNumber = (((sca[0] >> 4) & 7) == 1 ? "+" : "") + digits;
    }
    // Taken before the first octet is read, so that octet is counted too.
    pdu.tpduOctets = static_cast<int>(in.Left());

    if (!in.Take(pdu.firstOctet)) return fail("no first octet");
    if ((pdu.firstOctet & 0x03) != 0x01) return fail("not an SMS-SUBMIT");
    pdu.validityFormat = (pdu.firstOctet >> 3) & 3;
    bool udhi = (pdu.firstOctet & 0x40) != 0;
    if (!in.Take(pdu.messageReference)) return fail("no message reference");

    if (!in.Take(pdu.addressDigits)) return fail("no destination address length");
    if (!in.Take(pdu.toa)) return fail("no type of address");
    if (pdu.addressDigits > 20) return fail("destination address longer than 20 digits");
    // Unlike the service-centre length, this one counts digits: 11 digits take 6 octets.
    size_t addressOctets = static_cast<size_t>(pdu.addressDigits + 1) / 2;
    const uint8_t* address = in.Take(addressOctets);
    if (!address) return fail("destination address cut short");
    int typeOfNumber = (pdu.toa >> 4) & 7;
    // Type 5 is an alphanumeric address: packed 7-bit characters instead of semi-octet digits.
    if (typeOfNumber == 5) {
        pdu.number = SmsText::Gsm7ToUtf8(address, addressOctets, 0, addressOctets * 8 / 7);
    } else {
        std::string digits;
        if (!BcdDigits(address, addressOctets, pdu.addressDigits, digits))
            return fail("bad destination digits or filler");
        pdu.number = (typeOfNumber == 1 ? "+" : "") + digits;
    }

    if (!in.Take(pdu.pid)) return fail("no protocol identifier");
    if (!in.Take(pdu.dcs)) return fail("no data coding scheme");
    // Only the relative format has a single octet, which is kept. The other two formats take seven
    // octets, which are skipped.
    if (pdu.validityFormat == 2) {
        if (!in.Take(pdu.validity)) return fail("no validity period");
    } else if (pdu.validityFormat != 0) {
        if (!in.Take(7)) return fail("validity period cut short");
    }
    if (!in.Take(pdu.udl)) return fail("no user data length");

    int alphabet = Alphabet(pdu.dcs);
    if (alphabet < 0) return fail("unsupported data coding scheme");
    // For the 7-bit alphabet the length counts septets, header included, and is rounded up to
    // octets: 160 gives 140, while 161 gives 141 and is refused. For the others it counts octets.
    size_t octets = alphabet == 0 ? (static_cast<size_t>(pdu.udl) * 7 + 7) / 8 : static_cast<size_t>(pdu.udl);
    if (octets > 140) return fail("user data longer than 140 octets");
    if (in.Left() < octets) return fail("user data shorter than its length");
    if (in.Left() > octets) return fail("bytes after the user data");
    const uint8_t* ud = in.Take(octets);

    size_t headerOctets = 0;
    if (udhi) {
        if (octets == 0) return fail("user-data header missing");
        // The header's first octet counts the octets after it, so one is added for the octet
        // itself.
        headerOctets = ud[0] + 1u;
        if (headerOctets > octets) return fail("user-data header longer than the user data");
        static const char kHex[] = "0123456789ABCDEF";
        for (size_t i = 0; i < headerOctets; ++i) {
            pdu.udhHex += kHex[ud[i] >> 4];
            pdu.udhHex += kHex[ud[i] & 0x0F];
        }
        if (!ConcatenationElement(ud + 1, headerOctets - 1, pdu)) return fail("bad user-data header");
    }
    if (alphabet == 0) {
        // Text after a header starts on a septet boundary, so the header is rounded up to whole
        // septets. A header of 6 octets is 48 bits and takes 7 septets, with one fill bit. Without
        // a header this gives 0.
        size_t skip = (headerOctets * 8 + 6) / 7;
        pdu.text = SmsText::Gsm7ToUtf8(ud, octets, skip, static_cast<size_t>(pdu.udl));
    } else if (alphabet == 2) {
        if ((octets - headerOctets) % 2 != 0) return fail("odd number of UCS2 octets");
        pdu.text = SmsText::Ucs2ToUtf8(ud + headerOctets, octets - headerOctets);
    } else {
        for (size_t i = headerOctets; i < octets; ++i) SmsText::AppendUtf8(pdu.text, ud[i]);
    }
    pdu.ok = true;
    return pdu;
}
