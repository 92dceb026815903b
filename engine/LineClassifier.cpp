#include "engine/LineClassifier.h"

#include "engine/AnswerLedger.h"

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
    switch (AnswerLedger::Classify(line, strict)) {
    case AnswerLedger::LineKind::Final: return Kind::Final;
    case AnswerLedger::LineKind::Prompt: return Kind::Prompt;
    case AnswerLedger::LineKind::Other: break;
    }
    return Kind::Information;
}
