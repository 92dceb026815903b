/*
 * Makes the one result that is reported for each message, with its result word, exit status and
 * explanation. FromOutcome serves messages that the library gave an outcome for, Unsent those for
 * which the caller names the result itself, and Text turns either into the output line.
 */
#include "MessageResult.h"

#include "ErrorText.h"
#include "Morvik.h"

namespace {

// Empty for a message of one piece, where the count would add nothing. Otherwise it starts with a
// semicolon, to be appended to a sentence: 2 of 3 gives "; 2 of its 3 pieces went out".
std::string PiecesNote(int32_t sent, int32_t pieces)
{
    if (pieces <= 1) return std::string();
    return "; " + std::to_string(sent) + " of its " + std::to_string(pieces) + " pieces went out";
}

}  // namespace

// gaveUp tells whether the tool's own wait ran out. It changes the wording of dropped and cut-off
// messages, and for dropped ones the status too; waitMs is used only in the text of a cut-off.
MessageResult MessageResult::FromOutcome(int32_t line, const std::string& phone, int32_t outcome, int32_t sent,
                                         int32_t pieces, int32_t cause, bool gaveUp, long waitMs)
{
    MessageResult result;
    result.Line = line;
    result.Phone = phone;
    result.Sent = sent;
    result.Pieces = pieces;
    const std::string piecesNote = PiecesNote(sent, pieces);
    switch (outcome) {
    case MORVIK_OUTCOME_SENT:
        result.Result = "sent";
        result.Status = ExitStatus::Sent;
        result.Detail = pieces > 1 ? "the modem answered OK to each of its " + std::to_string(pieces) + " pieces"
                                   : "the modem answered OK";
        break;
    case MORVIK_OUTCOME_REFUSED:
        result.Result = "refused";
        result.Status = ExitStatus::Refused;
        result.Detail = "refused by the modem: " + ErrorText::Refusal(cause) + piecesNote;
        break;
    case MORVIK_OUTCOME_NO_ANSWER:
        result.Result = "no-answer";
        result.Status = ExitStatus::NoAnswer;
        result.Detail = "the modem did not answer a piece within the library's bound (60 s), or the line took no "
                        "output" + piecesNote;
        break;
    case MORVIK_OUTCOME_DEVICE_GONE:
        result.Result = "device-gone";
        result.Status = ExitStatus::NoDevice;
        result.Detail = "the device went away (an unplugged modem?)" + piecesNote;
        break;
    case MORVIK_OUTCOME_NOT_ENCODABLE:
        result.Result = "not-encodable";
        result.Status = ExitStatus::Failed;
        result.Detail = "the library could not encode a piece" + piecesNote;
        break;
    case MORVIK_OUTCOME_DROPPED:
        result.Result = "dropped";
        // After a wait that ran out, the message counts as unanswered (exit status 5); dropped for
        // another reason, it is a general failure (6).
        result.Status = gaveUp ? ExitStatus::NoAnswer : ExitStatus::Failed;
        result.Detail = gaveUp ? "not sent: dropped from the queue when the wait ended" + piecesNote
                               : "dropped from the queue unsent" + piecesNote;
        break;
    // The message may have gone out although no answer was seen, so both texts say so: sending it
    // again could deliver it twice.
    case MORVIK_OUTCOME_CUT_OFF:
        result.Result = "cut-off";
        result.Status = ExitStatus::NoAnswer;
        result.Detail = gaveUp ? "written, but no answer came within " + std::to_string(waitMs) +
                                     " ms (--wait-ms); the modem may still send it" + piecesNote
                               : "written, but the wait for its answer was ended; the modem may have sent it" +
                                     piecesNote;
        break;
    // An outcome without a case here still yields a line, with its number in the detail, and
    // counts as failed.
    default:
        result.Result = "no-result";
        result.Status = ExitStatus::Failed;
        result.Detail = "an outcome this tool does not know (" + std::to_string(outcome) + ")";
        break;
    }
    return result;
}

// Sent and Pieces are not set here and keep the values a new MessageResult has.
MessageResult MessageResult::Unsent(int32_t line, const std::string& phone, const char* result, ExitStatus status,
                                    const std::string& detail)
{
    MessageResult unsent;
    unsent.Line = line;
    unsent.Phone = phone;
    unsent.Result = result;
    unsent.Status = status;
    unsent.Detail = detail;
    return unsent;
}

// The order of the fields is the one the usage text promises to scripts. No line end is added, and
// the fields are not escaped, so a tab in Detail would look like another column.
std::string MessageResult::Text() const
{
    return std::to_string(Line) + "\t" + Result + "\t" + std::to_string(Sent) + "/" + std::to_string(Pieces) + "\t" +
           Phone + "\t" + Detail;
}
