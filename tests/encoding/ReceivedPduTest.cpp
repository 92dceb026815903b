/*
 * Tests the decoding of received PDUs, from hexadecimal digits to a message or a status report.
 * Golden rows from a table are compared field by field, while the other tests build small PDUs
 * with Deliver and vary one thing at a time: the address, the coding scheme, the header elements
 * or the text. The remaining tests feed broken input, where Decode must return false with a
 * reason, and PDUs cut short, which must not make it read beyond the given length.
 */
#include "encoding/ReceivedPdu.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

// The table is included as the initializer of this array, so its text must itself be valid C++
// there, such as a raw string literal, and not bare tab-separated lines.
const char GoldenTable[] =
#include "ReceivedPdus.tsv"
    ;

// Returns the table rows whose first field is the given kind. Empty lines and lines that start
// with "#" are skipped. Field 1 names the row, field 2 is the PDU, and the meaning of the later
// fields depends on the kind.
std::vector<std::vector<std::string>> GoldenRows(const std::string& kind)
{
    std::vector<std::vector<std::string>> rows;
    std::istringstream lines(GoldenTable);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::vector<std::string> fields;
        std::size_t start = 0;
        // Each tab closes a field, so two tabs in a row give an empty one. What follows the last
        // tab is added after the loop, even when it is empty, which keeps the field count right
        // for a message without text.
        for (std::size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
            fields.push_back(line.substr(start, tab - start));
        fields.push_back(line.substr(start));
        if (fields[0] == kind)
            rows.push_back(fields);
    }
    return rows;
}

const char* CodingName(TextCoding coding)
{
    switch (coding) {
    case TextCoding::SevenBit:
        return "7bit";
    case TextCoding::EightBit:
        return "8bit";
    case TextCoding::Ucs2:
        return "ucs2";
    }
    // Reached only for a value outside the enumeration; the result then matches no name used in
    // the table.
    return "?";
}

// Writes reference/count/number/width, such as "10/3/2/8". A count of 0 marks a message without a
// usable concatenation element and is written "-".
std::string PartName(const ConcatHeader::Element& part)
{
    if (part.Count == 0)
        return "-";
    return std::to_string(part.Reference) + "/" + std::to_string(part.Count) + "/" + std::to_string(part.Number) +
           (part.SixteenBit ? "/16" : "/8");
}

bool Decode(const std::string& hex, ReceivedPdu& pdu, std::string& reason)
{
    return ReceivedPdu::Decode(hex.data(), hex.size(), pdu, reason);
}

TEST(ReceivedPdu, DecodesTheGoldenMessagesFieldByField)
{
    const auto rows = GoldenRows("deliver");
    // Without a minimum number of rows, a table that was not read would leave the loop empty and
    // the test would pass.
    ASSERT_GE(rows.size(), 10u);
    for (const auto& row : rows) {
        SCOPED_TRACE(row[1]);
        ASSERT_EQ(row.size(), 8u);
        ReceivedPdu pdu;
        std::string reason;
        ASSERT_TRUE(Decode(row[2], pdu, reason)) << reason;
        ASSERT_EQ(pdu.Type, ReceivedPdu::Kind::Deliver);
        EXPECT_EQ(pdu.Message.Sender, row[3]);
        EXPECT_EQ(pdu.Message.SentAt, row[4]);
        EXPECT_STREQ(CodingName(pdu.Message.Data.Coding), row[5].c_str());
        EXPECT_EQ(PartName(pdu.Message.Data.Part), row[6]);
        EXPECT_EQ(pdu.Message.Text(), row[7]);
    }
}

TEST(ReceivedPdu, DecodesTheGoldenStatusReportsFieldByField)
{
    const auto rows = GoldenRows("status");
    ASSERT_GE(rows.size(), 3u);
    for (const auto& row : rows) {
        SCOPED_TRACE(row[1]);
        ASSERT_EQ(row.size(), 8u);
        ReceivedPdu pdu;
        std::string reason;
        ASSERT_TRUE(Decode(row[2], pdu, reason)) << reason;
        ASSERT_EQ(pdu.Type, ReceivedPdu::Kind::StatusReport);
        // Reference and status are decimal numbers in the table, not hexadecimal as in the PDU.
        EXPECT_EQ(pdu.Report.Reference, std::stoi(row[3]));
        EXPECT_EQ(pdu.Report.Recipient, row[4]);
        EXPECT_EQ(pdu.Report.SentAt, row[5]);
        EXPECT_EQ(pdu.Report.DoneAt, row[6]);
        EXPECT_EQ(pdu.Report.Status, std::stoi(row[7]));
    }
}

// A deliver PDU around the given pieces: no service centre, the address, PID 00, the data
// coding scheme, a fixed time stamp, then the user data with its length.
std::string Deliver(const std::string& first, const std::string& address, const std::string& scheme,
                    const std::string& userData)
{
    // The address brings its own length and type octets, and the user data its own length octet.
    // The time stamp has swapped digits: 62 21 42 81 03 50 00 is 26-12-24 18:30:05 with zone 0. A
    // first octet of 04 means no user data header, 44 means there is one.
    return "00" + first + address + "00" + scheme + "62214281035000" + userData;
}

TEST(ReceivedPdu, ReadsAddressesAsAPhoneShowsThem)
{
    // The length counts semi-octets, in alphanumeric addresses too: 0D is 13 of them, 52 bits,
    // which hold 7 whole septets. In the extension row 9B 32 unpacks to 1B 65, the euro sign. A
    // filler F ends the number where it stands, so "1F21", read as F, 1, 1, 2, shows nothing.
    const struct {
        const char* Name;
        const char* Address;
        const char* Shown;
    } rows[] = {
        {"international", "0B919471226785F0", "+49172276580"},
        {"national type", "0AA11032547698", "0123456789"},
        {"unknown type", "04812143", "1234"},
        {"semi-octets A to E", "0581BADCFE", "*#abc"},
        {"a filler before the end", "04811F21", ""},
        {"no digits", "0081", ""},
        {"alphanumeric, 7 characters", "0DD0C6305A2E0F9301", "Fahrrad"},
        {"alphanumeric, extension", "04D09B32", "\xE2\x82\xAC"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        ReceivedPdu pdu;
        std::string reason;
        ASSERT_TRUE(Decode(Deliver("04", row.Address, "00", "00"), pdu, reason)) << reason;
        EXPECT_EQ(pdu.Message.Sender, row.Shown);
    }
}

TEST(ReceivedPdu, ReadsTheCodingOfEveryDataCodingGroup)
{
    // The high digit decides how the low one is read. 18 and D8 both end in 8, but only 18 is
    // UCS-2; in the D group the text stays 7-bit. The user data is empty because the coding
    // depends on the scheme alone.
    const struct {
        const char* Scheme;
        TextCoding Coding;
    } rows[] = {
        {"00", TextCoding::SevenBit}, {"04", TextCoding::EightBit}, {"08", TextCoding::Ucs2},
        {"0C", TextCoding::SevenBit},  // reserved alphabet: the default one
        {"11", TextCoding::SevenBit},  // class 1
        {"18", TextCoding::Ucs2},      {"44", TextCoding::EightBit},  // automatic deletion
        {"C0", TextCoding::SevenBit},  {"D8", TextCoding::SevenBit},  // message waiting
        {"E0", TextCoding::Ucs2},      {"F0", TextCoding::SevenBit},
        {"F5", TextCoding::EightBit},  {"8C", TextCoding::SevenBit},  // reserved group
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Scheme);
        ReceivedPdu pdu;
        std::string reason;
        ASSERT_TRUE(Decode(Deliver("04", "028121", row.Scheme, "00"), pdu, reason)) << reason;
        EXPECT_EQ(pdu.Message.Data.Coding, row.Coding);
    }
}

TEST(ReceivedPdu, TakesTheConcatenationElementAndSkipsTheOthers)
{
    // The first octet is the length of the user data, the second that of the header. In the port
    // row, 0E is 14 octets: 1 for the header length, 0B = 11 of elements and 2 of text. An element
    // with impossible numbers or the wrong length does not fail the PDU; the message then counts
    // as one that stands alone.
    const struct {
        const char* Name;
        const char* UserData;  // UCS-2, TP-UDHI set
        const char* Part;
    } rows[] = {
        {"8-bit reference", "0A0500030A030200410042", "10/3/2/8"},
        {"16-bit reference", "09060804ABCD02010041", "43981/2/1/16"},
        {"after a port element", "0E0B0504158215820003FF02020041", "255/2/2/8"},
        {"count 0 is ignored", "0A0500030A000100410042", "-"},
        {"number 0 is ignored", "0A0500030A030000410042", "-"},
        {"number beyond the count", "0A0500030A020300410042", "-"},
        {"wrong element length", "09060004010203040041", "-"},
        {"an empty element", "0702700000410042", "-"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        ReceivedPdu pdu;
        std::string reason;
        ASSERT_TRUE(Decode(Deliver("44", "028121", "08", row.UserData), pdu, reason)) << reason;
        EXPECT_EQ(PartName(pdu.Message.Data.Part), row.Part);
    }
}

TEST(ReceivedPdu, KeepsALoneSurrogateAsAReplacementCharacter)
{
    ReceivedPdu pdu;
    std::string reason;
    // The units are D83D, 0041 and DE00. The letter between the two halves keeps them from forming
    // a pair, so each becomes U+FFFD, EF BF BD in UTF-8, and the letter survives.
    ASSERT_TRUE(Decode(Deliver("04", "028121", "08", "06D83D0041DE00"), pdu, reason)) << reason;
    EXPECT_EQ(pdu.Message.Text(), "\xEF\xBF\xBD" "A\xEF\xBF\xBD");
}

TEST(ReceivedPdu, RefusesABrokenPduWithItsReason)
{
    const std::string time = "62214281035000";
    // Reason is only a piece of the expected message, so the wording around it may change. Some
    // rows also fix the order of the checks: A1 and 8D come with no user data at all, yet the
    // reason must be the excessive length and not the missing octets. In "element past the header"
    // the element claims 5 octets while the header has 1 left.
    const struct {
        const char* Name;
        std::string Hex;
        const char* Reason;
    } rows[] = {
        {"empty", "", "the PDU is empty"},
        {"odd digits", "000", "odd number of hexadecimal digits"},
        {"no hexadecimal digit", "00G4", "no hexadecimal digit at 2"},
        {"service centre cut short", "0791947122", "ends in the service centre address"},
        {"no first octet", "00", "ends in the first octet"},
        {"SMS-SUBMIT-REPORT", "0001", "SMS-SUBMIT-REPORT"},
        {"reserved type", "0003", "reserved message type"},
        {"address cut short", "00040B9194", "ends in the sender's address"},
        {"address too long", "000416910000", "longer than 20 semi-octets"},
        {"no time stamp", "0004028121" "0000622142", "ends in the service centre time stamp"},
        {"month 13", "0004028121" "0000623142810350" "0000", "has no valid month"},
        {"not decimal", "0004028121" "00006221428103A000" "00", "has no valid second"},
        {"zone not decimal", "0004028121" "0000622142810350A0" "00", "has no valid zone"},
        {"no user data length", "0004028121" "0000" + time, "ends in the user data length"},
        {"user data cut short", "0004028121" "0000" + time + "05C8329B", "ends in the user data"},
        {"161 septets", "0004028121" "0000" + time + "A1", "exceeds one SMS"},
        {"141 octets", "0004028121" "0008" + time + "8D", "exceeds one SMS"},
        {"compressed", "0004028121" "0020" + time + "00", "compressed"},
        {"odd UCS-2", "0004028121" "0008" + time + "03004100", "odd number of octets"},
        {"header flag, no user data", "0044028121" "0008" + time + "00", "header is longer than the user data"},
        {"header longer than the data", "0044028121" "0008" + time + "0205000300", "header is longer"},
        {"header longer than the septets", "0044028121" "0000" + time + "020500", "header is longer"},
        {"element past the header", "0044028121" "0008" + time + "0403000500", "runs past its end"},
        {"report cut short", "0006" "2A", "ends in the recipient's address"},
        {"report without status", "0006" "2A" "028121" + time + time, "ends in the status"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        ReceivedPdu pdu;
        std::string reason;
        EXPECT_FALSE(Decode(row.Hex, pdu, reason));
        EXPECT_NE(reason.find(row.Reason), std::string::npos) << reason;
    }
}

TEST(ReceivedPdu, ReadsNothingPastTheEndOfEveryCutOfAGoldenPdu)
{
    // Each golden PDU cut at every octet: a failure each time, and the sanitizers' builds see
    // any read beyond the copy, which ends exactly there.
    for (const auto& row : GoldenRows("deliver")) {
        SCOPED_TRACE(row[1]);
        // Steps of two digits keep the count even; an odd cut would be refused for that alone and
        // would not test the field limits. The full length is left out because it decodes.
        for (std::size_t cut = 0; cut < row[2].size(); cut += 2) {
            // A vector of exactly this size has no terminating zero after it, as a std::string
            // would, so one character too many is already outside the allocation. At cut 0 the
            // vector is empty and its data pointer may be null.
            const std::vector<char> copy(row[2].begin(), row[2].begin() + static_cast<std::ptrdiff_t>(cut));
            ReceivedPdu pdu;
            std::string reason;
            EXPECT_FALSE(ReceivedPdu::Decode(copy.data(), copy.size(), pdu, reason)) << cut;
            EXPECT_FALSE(reason.empty());
        }
    }
}

}  // namespace
