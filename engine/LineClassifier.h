#pragma once

#include <string>

// What a line received from a modem is, with receiving on: an answer to the command being
// waited for (its final line, the prompt, information), or something the modem says on its
// own at any moment: an indication of a stored message (+CMTI, +CDSI), the header of a
// direct delivery (+CMT, +CDS) or the PDU line that follows such a header. The unsolicited
// ones are never an answer or a line of one. One per port; it remembers whether the next
// line is a delivery's PDU.
class LineClassifier {
public:
    enum class Kind { Final, Prompt, Information, Indication, DeliveryHeader, DeliveryPdu };

    // strict: the fast pacing's rule for final answers (AnswerLedger::Classify).
    Kind Classify(const std::string& line, bool strict);
    static bool Unsolicited(Kind kind) { return kind >= Kind::Indication; }
    // A new opening: no PDU line is due.
    void Reset() { PduDue = false; }

private:
    bool PduDue = false;
};
