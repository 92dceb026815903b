#pragma once

#include <string>

#include "engine/AnswerLedger.h"

// What every line received from a modem is, and whose it is.
//
// A line is an answer to the command being waited for (its final line, the prompt,
// information), or, with receiving on, something the modem says on its own at any moment:
// an indication of a stored message (+CMTI, +CDSI), the header of a direct delivery (+CMT,
// +CDS) or the PDU line that follows such a header. The unsolicited ones are never an answer
// or a line of one. Of the answers, the port's ledger (AnswerLedger) and the rules of one
// wait say which final answer is the command's own. One per port, guarded by its exchange
// lock; it remembers across waits whether the next line is a delivery's PDU.
class LineClassifier {
public:
    enum class Kind { Final, Prompt, Information, Indication, DeliveryHeader, DeliveryPdu };
    // What a line is to the wait it came in, or to the port between waits.
    enum class Verdict {
        Unsolicited,  // the receiving side's (Last() tells which kind)
        Line,         // a line of the answer that ends nothing of this wait
        OwnFinal,     // the command's own final answer
        OwnPrompt,    // the piece's own prompt, in a wait that ends with it
        OwedPrompt,   // between waits: the prompt that a piece owed (its text entry is open)
    };

    // The kind of a line with receiving on; strict: the fast pacing's rule for final answers
    // (AnswerLedger::Classify).
    Kind Classify(const std::string& line, bool strict);
    static bool Unsolicited(Kind kind) { return kind >= Kind::Indication; }
    // A new opening: no PDU line is due.
    void Reset() { PduDue = false; }

    // A wait for the answer to a command of kind command begins. untilPrompt: a piece's wait
    // that ends with its prompt; ownPrompt: that prompt has come already.
    void BeginWait(AnswerLedger::Kind command, bool untilPrompt, bool ownPrompt, bool strict, bool receiving);
    Verdict InWait(const std::string& line, AnswerLedger& ledger);
    bool OwnPromptCame() const { return OwnPrompt; }
    // A line found queued before a write, when no command waits.
    Verdict Unasked(const std::string& line, bool strict, bool receiving, AnswerLedger& ledger);
    Kind Last() const { return LastKind; }

private:
    Kind KindOf(const std::string& line, bool strict, bool receiving);
    static AnswerLedger::LineKind ForLedger(Kind kind);

    bool PduDue = false;
    Kind LastKind = Kind::Information;
    AnswerLedger::Kind Command = AnswerLedger::Kind::Command;
    bool UntilPrompt = false;
    bool OwnPrompt = false;
    bool Strict = false;
    bool Receiving = false;
    bool AfterReport = false;
};
