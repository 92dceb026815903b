/*
 * Turns a library outcome into the state of a row and, where the port is to blame, a reason to
 * rest it. JudgeOutcome switches on the outcome and, for a refusal, on the kind of cause; Base
 * fills in each result. CheckRow judges a row before it is handed over. Neither keeps state
 * between calls. An outcome that leaves open whether the message went gives unknown, unless
 * ResendUnknown allows a repeat.
 */
#include "RowJudge.h"

#include "CauseTable.h"

namespace {

RowResult Base(const LibraryOutcome& o, const char* state, std::string reason)
{
    RowResult r;
    r.State = state;
    r.Outcome = o.Outcome;
    r.Sent = o.Sent;
    r.Pieces = o.Pieces;
    r.Cause = o.Cause;
    r.Reason = std::move(reason);
    return r;
}

// A row that may have reached the network: `unknown`, or queued again when the settings say so.
RowResult MayHaveGone(const LibraryOutcome& o, const GatewaySettings& s, const std::string& why)
{
    if (s.ResendUnknown) return Base(o, "queued", why + "; sent again, as the settings say");
    return Base(o, "unknown", why + ": the modem may have sent it");
}

} // namespace

std::string CheckRow(const std::string& phone, const std::string& text)
{
    if (phone.empty()) return "empty phone";
    // The plus sign is not counted: +4912 has 4 digits, while a lone + has 0 and is malformed.
    const size_t digits = phone.size() - (phone[0] == '+' ? 1 : 0);
    if (digits == 0 || digits > 20 || phone.find_first_not_of("0123456789", phone[0] == '+' ? 1 : 0) != std::string::npos)
        return "malformed phone: an optional + and 1 to 20 digits";
    if (text.empty()) return "empty text";
    return std::string();
}

Judgement JudgeOutcome(const LibraryOutcome& o, int attemptsBefore, const GatewaySettings& s)
{
    Judgement j;
    const int attempts = attemptsBefore + 1;
    // The count includes the attempt being judged: with MaxAttempts 3 and two earlier attempts
    // this is the third, so no more are left.
    const bool more = attempts < s.MaxAttempts;
    switch (o.Outcome) {
    case MORVIK_OUTCOME_SENT: j.Row = Base(o, "sent", ""); break;
    case MORVIK_OUTCOME_REFUSED: {
        const std::string why = DescribeCause(o.Cause);
        // A message of several pieces of which some went is never sent again whole.
        if (o.Sent > 0) {
            j.Row = Base(o, "failed", why + " after " + std::to_string(o.Sent) + " of its pieces went");
            break;
        }
        switch (ClassifyCause(o.Cause)) {
        case CauseKind::Permanent: j.Row = Base(o, "failed", why); break;
        case CauseKind::Temporary:
            if (more) {
                j.Row = Base(o, "queued", why + ": tried again");
                // The pause doubles with each attempt: with RetryPauseMs 1000 the first gives 1000
                // ms and the third 1000 << 2 = 4000 ms. The shift stops growing at 20.
                j.Row.RetryAfterMs = s.RetryPauseMs << (attempts - 1 < 20 ? attempts - 1 : 20);
            } else {
                j.Row = Base(o, "failed", why + " in each of " + std::to_string(attempts) + " attempts");
            }
            break;
        case CauseKind::Port:
            // The port is at fault and not the row, so the port rests while the row is queued with
            // no retry pause set here.
            j.RestPort = why;
            j.PortClosed = true;
            j.Row = more ? Base(o, "queued", why + " on port " + std::to_string(o.Port) + ": given to another port")
                         : Base(o, "failed", why + " in each of " + std::to_string(attempts) + " attempts");
            break;
        }
        break;
    }
    case MORVIK_OUTCOME_NO_ANSWER:
        j.RestPort = "no answer to a piece";
        j.PortClosed = true;
        j.Row = MayHaveGone(o, s, "no answer within the send bound");
        break;
    case MORVIK_OUTCOME_DEVICE_GONE:
        j.RestPort = "the device went away";
        j.PortClosed = true;
        j.Row = MayHaveGone(o, s, "the device went away while it had the row");
        break;
    case MORVIK_OUTCOME_NOT_ENCODABLE: j.Row = Base(o, "refused", "the library could not encode the text"); break;
    case MORVIK_OUTCOME_DROPPED: j.Row = Base(o, "queued", "dropped unsent by the library"); break;
    case MORVIK_OUTCOME_CUT_OFF: j.Row = MayHaveGone(o, s, "the stop cut off the wait for the modem's answer"); break;
    // Treated as possibly sent, so that an unfamiliar code does not by itself cause a second
    // message.
    default: j.Row = MayHaveGone(o, s, "an outcome this gateway does not know (" + std::to_string(o.Outcome) + ")");
    }
    return j;
}
