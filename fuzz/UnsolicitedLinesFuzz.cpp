// Unsolicited lines within a modem's answers, with receiving on: the answers to pieces,
// reads and lists, with indications and direct deliveries (a header and a PDU line of
// fuzzed octets) put between any two of their lines, and the receiving side's own exchanges
// answered with fuzzed text. Whatever comes: an unsolicited line is never an answer or a
// line of one, every answer line stays what it is (the final one is the command's own), and
// the port's receiver and the host's queue take anything without a crash.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzCheck.h"
#include "FuzzInput.h"
#include "engine/AnswerLedger.h"
#include "engine/LineClassifier.h"
#include "engine/PortReceiver.h"
#include "engine/ReceivedQueue.h"

namespace {

std::string Hex(const std::string& bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string hex;
    for (const char c : bytes) {
        hex += digits[static_cast<uint8_t>(c) >> 4];
        hex += digits[static_cast<uint8_t>(c) & 15];
    }
    return hex;
}

// One unsolicited group of lines, chosen and filled by the input.
std::vector<std::string> UnsolicitedLines(FuzzInput& input)
{
    const uint8_t steer = input.Byte();
    const std::string slot = std::to_string(input.Byte());
    switch (steer % 4) {
    case 0: return {"+CMTI: \"SM\"," + slot};
    case 1: return {"+CDSI: \"SR\"," + slot};
    default: {
        std::string octets = input.Bytes(1 + input.Byte() % 180);
        if (octets.empty()) octets = std::string(1, '\0');
        return {(steer % 4 == 2 ? "+CMT: ," : "+CDS: ") + std::to_string(octets.size()), Hex(octets)};
    }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput input(data, size);
    ReceivedQueue queue;
    queue.SetBound(1 + input.Byte() % 8);
    ReceiveSettings settings;
    settings.Enabled = true;
    settings.Reports = (input.Byte() & 1) != 0;
    settings.PartWaitSeconds = input.Byte() % 3;
    PortReceiver receiver;
    receiver.Begin(settings, 0, queue, 0);
    LineClassifier lines;
    AnswerLedger ledger(120000);
    uint64_t now = 0;
    for (int exchange = 0; exchange < 32 && input.Byte() != 0xFF; ++exchange) {
        const uint8_t steer = input.Byte();
        std::vector<std::string> answer;
        const std::string pdu = Hex(input.Bytes(1 + input.Byte() % 64));
        switch (steer % 3) {
        case 0: answer = {"> ", "+CMGS: " + std::to_string(input.Byte()), "OK"}; break;
        case 1: answer = {"+CMGR: 1,," + std::to_string(pdu.size() / 2), pdu, "OK"}; break;
        case 2: answer = {"+CMGL: 1,1,," + std::to_string(pdu.size() / 2), pdu, "+CMGL: 2,1,,1", "00", "ERROR"};
        }
        const bool strict = (steer & 0x80) != 0;
        const AnswerLedger::Kind kindOfCommand = steer % 3 == 0 ? AnswerLedger::Kind::Piece : AnswerLedger::Kind::Command;
        lines.BeginWait(kindOfCommand, false, false, strict, true);
        for (const std::string& line : answer) {
            while (input.Byte() & 1) {
                for (const std::string& unsolicited : UnsolicitedLines(input)) {
                    FUZZ_CHECK(lines.InWait(unsolicited, ledger) == LineClassifier::Verdict::Unsolicited);
                    FUZZ_CHECK(LineClassifier::Unsolicited(lines.Last()));
                    receiver.Unsolicited(lines.Last(), unsolicited);
                }
            }
            const LineClassifier::Verdict verdict = lines.InWait(line, ledger);
            const LineClassifier::Kind kind = lines.Last();
            FUZZ_CHECK(!LineClassifier::Unsolicited(kind));
            FUZZ_CHECK((kind == LineClassifier::Kind::Final) == (line == "OK" || line == "ERROR"));
            FUZZ_CHECK((kind == LineClassifier::Kind::Prompt) == (line == "> "));
            FUZZ_CHECK((verdict == LineClassifier::Verdict::OwnFinal) == (&line == &answer.back()));
        }
        // The receiving side's own exchange, answered by the input.
        now += input.Byte() * 500u;
        std::string command;
        if (receiver.NextCommand(now, command)) {
            FUZZ_CHECK(command.rfind("AT+", 0) == 0);
            receiver.Answered(input.Bytes(input.Byte()), (input.Byte() & 1) != 0, now);
        }
        if (input.Byte() & 1) queue.TakeMessage([](const ReceivedQueue::Message&) { return true; });
        if (input.Byte() & 1) queue.TakeReport([](const ReceivedQueue::Report&) {});
        if (input.Byte() & 1) queue.Clear(0);
        int32_t slot = 0;
        while (queue.NextDeletion(0, slot)) FUZZ_CHECK(slot >= 0 && slot <= 255);
    }
    receiver.End();
    return 0;
}
