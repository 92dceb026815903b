// The cut of a message into pieces and the PDU encoder, with the phone rule.
//
// The cut: pieces never empty nor over 70 bytes, joined they give the text back, no piece
// ends inside a character (each piece decodes to what its bytes decode to within the whole
// text) and none is shorter than the next character allows.
// The phone rule and the encoder: a phone text is sendable exactly when it is an optional
// "+" and 1 to 20 digits, and for a sendable phone every piece encodes to a well-formed
// SMS-SUBMIT: the fields the library sends, the number's digits, the UCS-2 text of the
// piece in at most 140 octets, and the length that AT+CMGS announces.
//
// Input: a byte for the national mode, the phone text up to a NUL, the message text up to
// the next NUL.
#include <string>
#include <vector>

#include "FuzzCheck.h"
#include "FuzzInput.h"
#include "encoding/MessageCutter.h"
#include "encoding/PduEncoder.h"
#include "encoding/PhoneText.h"
#include "encoding/Utf8Sequence.h"

namespace {

bool SendableByTheRule(const std::string& phone)
{
    const size_t digits = phone.size() - (!phone.empty() && phone[0] == '+' ? 1 : 0);
    if (digits < 1 || digits > 20) return false;
    for (size_t i = phone.size() - digits; i < phone.size(); ++i) {
        if (phone[i] < '0' || phone[i] > '9') return false;
    }
    return true;
}

int HexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;  // lower case too: the library writes upper-case digits
}

std::vector<int> Octets(const std::string& hex)
{
    FUZZ_CHECK(hex.size() % 2 == 0);
    std::vector<int> octets;
    for (size_t i = 0; i < hex.size(); i += 2) {
        const int high = HexValue(hex[i]), low = HexValue(hex[i + 1]);
        FUZZ_CHECK(high >= 0 && low >= 0);
        octets.push_back(high << 4 | low);
    }
    return octets;
}

std::u16string Decode(const std::string& bytes) { return Utf8ToUtf16(bytes.data(), bytes.size()); }

void CheckCut(const std::string& text)
{
    const std::vector<std::string> pieces = CutMessage(text.c_str());
    FUZZ_CHECK(pieces.empty() == text.empty());
    std::string joined;
    std::u16string decodedApart;
    for (size_t i = 0; i < pieces.size(); ++i) {
        const std::string& piece = pieces[i];
        FUZZ_CHECK(!piece.empty() && piece.size() <= MaxPieceBytes);
        joined += piece;
        decodedApart += Decode(piece);
        if (i + 1 < pieces.size()) {
            // As many whole characters as fit: the next one would not.
            const size_t next = joined.size();
            FUZZ_CHECK(piece.size() + Utf8Sequence::At(text.data() + next, text.size() - next).Length > MaxPieceBytes);
        }
    }
    FUZZ_CHECK(joined == text);
    FUZZ_CHECK(decodedApart == Decode(text));
}

void CheckPdu(const std::string& phone, const std::string& piece, int32_t nationalMode)
{
    std::string pdu;
    FUZZ_CHECK(EncodeSMS(phone.c_str(), piece.c_str(), nationalMode, pdu));
    const std::vector<int> o = Octets(pdu);
    const std::string digits = phone[0] == '+' ? phone.substr(1) : phone;
    const size_t addressOctets = (digits.size() + 1) / 2;
    FUZZ_CHECK(o.size() >= 9 + addressOctets);
    size_t at = 0;
    FUZZ_CHECK(o[at++] == 0x00);  // no service-centre address: the modem's own
    FUZZ_CHECK(o[at++] == 0x11);  // SMS-SUBMIT with a relative validity period
    FUZZ_CHECK(o[at++] == 0x00);  // message reference: the modem's
    FUZZ_CHECK(o[at++] == static_cast<int>(digits.size()));
    FUZZ_CHECK(o[at++] == (nationalMode != 0 ? 0x91 : 0xA1));
    std::string number;
    for (size_t k = 0; k < addressOctets; ++k, ++at) {
        number += static_cast<char>('0' + (o[at] & 0xF));
        const int second = o[at] >> 4;
        if (number.size() < digits.size())
            number += static_cast<char>('0' + second);
        else
            FUZZ_CHECK(second == 0xF);
    }
    FUZZ_CHECK(number == digits);
    FUZZ_CHECK(o[at++] == 0x00);  // protocol identifier
    FUZZ_CHECK(o[at++] == 0x08);  // UCS-2
    FUZZ_CHECK(o[at++] == 0x01);  // validity: 10 minutes
    const size_t userDataLength = static_cast<size_t>(o[at++]);
    FUZZ_CHECK(userDataLength <= 140 && userDataLength % 2 == 0);
    FUZZ_CHECK(o.size() == at + userDataLength);
    std::u16string units;
    for (; at < o.size(); at += 2) units += static_cast<char16_t>(o[at] << 8 | o[at + 1]);
    FUZZ_CHECK(units == Decode(piece));
    FUZZ_CHECK(CmgsLength(pdu) == static_cast<int>(o.size()) - 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput input(data, size);
    const uint8_t mode = input.Byte();
    const int32_t nationalMode = static_cast<int8_t>(mode);
    const std::string phone = input.CText();
    const std::string text = input.CText();

    CheckCut(text);
    const bool sendable = IsSendablePhone(phone.c_str());
    FUZZ_CHECK(sendable == SendableByTheRule(phone));
    if (sendable) {
        for (const std::string& piece : CutMessage(text.c_str())) CheckPdu(phone, piece, nationalMode);
    }
    return 0;
}
