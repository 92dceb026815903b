#include "engine/LineClassifier.h"

namespace {

bool StartsWith(const std::string& line, const char* prefix) { return line.rfind(prefix, 0) == 0; }

// A PDU line: hexadecimal digits only, an even count of them.
bool IsHex(const std::string& line)
{
    if (line.empty() || line.size() % 2 != 0) return false;
    for (const char c : line) {
        const bool digit = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
        if (!digit) return false;
    }
    return true;
}

}  // namespace

LineClassifier::Kind LineClassifier::Classify(const std::string& line, bool strict)
{
    return KindOf(line, strict, true);
}

LineClassifier::Kind LineClassifier::KindOf(const std::string& line, bool strict, bool receiving)
{
    if (receiving) {
        // A header's PDU is the very next line; anything else there means it never came.
        if (PduDue) {
            PduDue = false;
            if (IsHex(line)) return Kind::DeliveryPdu;
        }
        if (StartsWith(line, "+CMTI:") || StartsWith(line, "+CDSI:")) return Kind::Indication;
        if (StartsWith(line, "+CMT:") || StartsWith(line, "+CDS:")) {
            PduDue = true;
            return Kind::DeliveryHeader;
        }
    }
    switch (AnswerLedger::Classify(line, strict)) {
    case AnswerLedger::LineKind::Final: return Kind::Final;
    case AnswerLedger::LineKind::Prompt: return Kind::Prompt;
    case AnswerLedger::LineKind::Other: break;
    }
    return Kind::Information;
}

AnswerLedger::LineKind LineClassifier::ForLedger(Kind kind)
{
    if (kind == Kind::Final) return AnswerLedger::LineKind::Final;
    if (kind == Kind::Prompt) return AnswerLedger::LineKind::Prompt;
    return AnswerLedger::LineKind::Other;
}

void LineClassifier::BeginWait(AnswerLedger::Kind command, bool untilPrompt, bool ownPrompt, bool strict,
                               bool receiving)
{
    Command = command;
    UntilPrompt = untilPrompt;
    OwnPrompt = ownPrompt;
    Strict = strict;
    Receiving = receiving;
    AfterReport = false;
}

LineClassifier::Verdict LineClassifier::InWait(const std::string& line, AnswerLedger& ledger)
{
    LastKind = KindOf(line, Strict, Receiving);
    if (Unsolicited(LastKind)) return Verdict::Unsolicited;
    const AnswerLedger::LineKind kind = ForLedger(LastKind);
    const bool finalOk = LastKind == Kind::Final && line.find("ERROR") == std::string::npos;
    // Before its prompt, a piece cannot have been sent: an OK then is an earlier command's.
    const bool okBeforePrompt = UntilPrompt && finalOk;
    // The OK after a "+CMGS: <n>" line answers a piece, never a command of the opening: a
    // piece that a close cut off, answered late on the reopened port.
    const bool pieceOk = Command == AnswerLedger::Kind::Command && AfterReport && finalOk;
    AfterReport = StartsWith(line, "+CMGS:") || (AfterReport && LastKind != Kind::Final);
    if (okBeforePrompt || pieceOk) {
        ledger.Settle(kind);
    } else if (ledger.IsOwnFinal(kind, Command, OwnPrompt)) {
        return Verdict::OwnFinal;
    }
    return UntilPrompt && OwnPrompt ? Verdict::OwnPrompt : Verdict::Line;
}

LineClassifier::Verdict LineClassifier::Unasked(const std::string& line, bool strict, bool receiving,
                                                AnswerLedger& ledger)
{
    LastKind = KindOf(line, strict, receiving);
    if (Unsolicited(LastKind)) return Verdict::Unsolicited;
    return ledger.Settle(ForLedger(LastKind)) ? Verdict::OwedPrompt : Verdict::Line;
}
