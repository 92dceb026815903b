// What each received line is with receiving on, for sequences of lines as a modem sends
// them: the unsolicited ones (indications, a direct delivery's header and its PDU line) are
// told apart from the answers, also within a +CMGR or +CMGL answer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/LineClassifier.h"

namespace {

using Kind = LineClassifier::Kind;

// Kinds[i] is the kind expected for Lines[i], so both lists must have the same length.
struct Row {
    const char* Label;
    std::vector<std::string> Lines;
    std::vector<Kind> Kinds;
};

// The kind of a line depends on the lines before it: the same PDU text is a DeliveryPdu right
// after a +CMT header, but Information after +CMGR or +CMGL, or once another line has come between
// it and the header.
TEST(LineClassifier, SequencesOfLines)
{
    const std::string pdu = "07911326040000F0040B911346610089F60000208062917314080CC8F71D14969741F977FD07";
    const Row rows[] = {
        {"a piece's answer", {"> ", "+CMGS: 12", "OK"}, {Kind::Prompt, Kind::Information, Kind::Final}},
        {"indications", {"+CMTI: \"SM\",3", "+CDSI: \"SR\",1"}, {Kind::Indication, Kind::Indication}},
        {"a delivery between prompt and answer",
         {"> ", "+CMT: ,37", pdu, "+CMGS: 12", "OK"},
         {Kind::Prompt, Kind::DeliveryHeader, Kind::DeliveryPdu, Kind::Information, Kind::Final}},
        {"a report's delivery", {"+CDS: 25", "0006050B811015214365F7621020304050006210203040600A00"},
         {Kind::DeliveryHeader, Kind::DeliveryPdu}},
        {"a read's own PDU is information", {"+CMGR: 1,,37", pdu, "OK"},
         {Kind::Information, Kind::Information, Kind::Final}},
        {"a delivery inside a list",
         {"+CMGL: 1,1,,37", pdu, "+CMT: ,37", pdu, "+CMGL: 2,1,,37", pdu, "OK"},
         {Kind::Information, Kind::Information, Kind::DeliveryHeader, Kind::DeliveryPdu, Kind::Information,
          Kind::Information, Kind::Final}},
        // A header whose PDU never came: the next line is what it is.
        {"a header without its PDU", {"+CMT: ,37", "OK", pdu}, {Kind::DeliveryHeader, Kind::Final, Kind::Information}},
        {"a PDU line of an odd length is none", {"+CMT: ,37", "0791F", "ERROR"},
         {Kind::DeliveryHeader, Kind::Information, Kind::Final}},
        {"+CMTI is no +CMT header", {"+CMTI: \"SM\",4", pdu}, {Kind::Indication, Kind::Information}},
    };
    for (const Row& row : rows) {
        // The classifier remembers a header between calls, so each row gets a new one; otherwise a
        // header left open by one row could change the first line of the next.
        LineClassifier classifier;
        // Stops before the loop could index past the end of Kinds. An ASSERT ends the whole test,
        // so the rows after a badly written one do not run.
        ASSERT_EQ(row.Lines.size(), row.Kinds.size()) << row.Label;
        for (size_t i = 0; i < row.Lines.size(); ++i)
            EXPECT_EQ(row.Kinds[i], classifier.Classify(row.Lines[i], true)) << row.Label << ", line " << i;
    }
}

// Checks first which kinds count as unsolicited, then that a header seen before Reset has no
// effect on the line after it.
TEST(LineClassifier, UnsolicitedKindsAndTheResetOfAnOpening)
{
    EXPECT_FALSE(LineClassifier::Unsolicited(Kind::Final));
    EXPECT_FALSE(LineClassifier::Unsolicited(Kind::Prompt));
    EXPECT_FALSE(LineClassifier::Unsolicited(Kind::Information));
    EXPECT_TRUE(LineClassifier::Unsolicited(Kind::Indication));
    EXPECT_TRUE(LineClassifier::Unsolicited(Kind::DeliveryHeader));
    EXPECT_TRUE(LineClassifier::Unsolicited(Kind::DeliveryPdu));
    LineClassifier classifier;
    EXPECT_EQ(Kind::DeliveryHeader, classifier.Classify("+CMT: ,37", false));
    classifier.Reset();
    // Without the Reset the header would still be waiting for its PDU, and this line of four hex
    // digits could be taken for it.
    EXPECT_EQ(Kind::Information, classifier.Classify("0011", false));
    // The classic rule of final answers holds for the rest.
    EXPECT_EQ(Kind::Final, classifier.Classify("+CMS ERROR: 500", false));
    // LOOKUP contains the letters OK, so this guards against finding a final answer by a mere
    // search within the line.
    EXPECT_EQ(Kind::Information, classifier.Classify("+INFO: LOOKUP", false));
}

// Whose answer a line is, in one wait: the rules of the wait together with the ledger.
TEST(LineClassifier, WhoseAnswerALineIs)
{
    using Verdict = LineClassifier::Verdict;
    using Command = AnswerLedger::Kind;
    const std::string pdu = "07911326040000F0040B911346610089F60000208062917314080CC8F71D14969741F977FD07";
    // Kind, UntilPrompt, OwnPrompt and Receiving are handed to BeginWait; Debt puts one unanswered
    // command into the ledger before the wait begins.
    struct WaitRow {
        const char* Label;
        Command Kind;
        bool UntilPrompt, OwnPrompt, Receiving, Debt;
        std::vector<std::string> Lines;
        std::vector<Verdict> Verdicts;
    };
    // With a debt, an earlier command's final answer is still to come. For the lines ERROR, OK the
    // ERROR settles it, and the OK is the command's own. For a piece that has not seen its prompt,
    // the lines OK, OK, "> ", OK give only the fourth as its own: the first two come before the
    // prompt. The +CMGS row works without a debt: the first OK belongs to the piece that +CMGS
    // reports, the second to the command.
    const WaitRow rows[] = {
        {"a command in step", Command::Command, false, false, false, false, {"+CSQ: 20,99", "OK"},
         {Verdict::Line, Verdict::OwnFinal}},
        {"an OK before a piece's prompt is an earlier command's", Command::Piece, true, false, false, false,
         {"OK", "> "}, {Verdict::Line, Verdict::OwnPrompt}},
        {"a piece's answer after its prompt", Command::Piece, false, true, false, false, {"+CMGS: 3", "OK"},
         {Verdict::Line, Verdict::OwnFinal}},
        {"the OK after +CMGS answers a piece, not a command", Command::Command, false, false, false, false,
         {"+CMGS: 7", "OK", "OK"}, {Verdict::Line, Verdict::Line, Verdict::OwnFinal}},
        {"a debt takes the first final answer", Command::Command, false, false, false, true, {"ERROR", "OK"},
         {Verdict::Line, Verdict::OwnFinal}},
        {"out of step, a piece's final answer before its prompt is not its own", Command::Piece, false, false, false,
         true, {"OK", "OK", "> ", "OK"}, {Verdict::Line, Verdict::Line, Verdict::Line, Verdict::OwnFinal}},
        {"unsolicited lines within a piece's answer", Command::Piece, false, true, true, false,
         {"+CMTI: \"SM\",1", "+CMT: ,37", pdu, "+CMGS: 4", "OK"},
         {Verdict::Unsolicited, Verdict::Unsolicited, Verdict::Unsolicited, Verdict::Line, Verdict::OwnFinal}},
        {"with receiving off an indication is a line", Command::Command, false, false, false, false,
         {"+CMTI: \"SM\",1", "+CMT: ,37", pdu, "OK"}, {Verdict::Line, Verdict::Line, Verdict::Line, Verdict::OwnFinal}},
    };
    for (const WaitRow& row : rows) {
        // The ledger is new for each row too, since a debt left over from one row would take a
        // final answer from the next.
        AnswerLedger ledger(120000);
        if (row.Debt) ledger.Unanswered(0);
        LineClassifier lines;
        // BeginWait must come before the first InWait, as it sets the rules by which the lines are
        // judged.
        lines.BeginWait(row.Kind, row.UntilPrompt, row.OwnPrompt, true, row.Receiving);
        ASSERT_EQ(row.Lines.size(), row.Verdicts.size()) << row.Label;
        // The lines go in strictly in order, because a prompt, a +CMGS or a settled debt changes
        // the verdict on the lines that follow.
        for (size_t i = 0; i < row.Lines.size(); ++i)
            EXPECT_EQ(row.Verdicts[i], lines.InWait(row.Lines[i], ledger)) << row.Label << ", line " << i;
    }
}

// Between waits: a prompt that a piece still owes says its text entry is open; an
// indication goes to the receiving side only with receiving on.
TEST(LineClassifier, LinesBetweenWaits)
{
    using Verdict = LineClassifier::Verdict;
    AnswerLedger ledger(120000);
    // Leaves a piece in the ledger that still owes its prompt, which the first "> " below uses up.
    ledger.Unanswered(0, 5000);
    LineClassifier lines;
    EXPECT_EQ(Verdict::Unsolicited, lines.Unasked("+CMTI: \"SM\",2", false, true, ledger));
    // The verdict says only that the line is unsolicited; Last tells its kind, and is read here
    // before the next line is classified.
    EXPECT_EQ(LineClassifier::Kind::Indication, lines.Last());
    // The same text as before with only the third argument, receiving, turned off: the indication
    // is now an ordinary line.
    EXPECT_EQ(Verdict::Line, lines.Unasked("+CMTI: \"SM\",2", false, false, ledger));
    EXPECT_EQ(Verdict::OwedPrompt, lines.Unasked("> ", false, false, ledger));
    // The prompt owed was used up by the line before, so an identical second one no longer belongs
    // to a piece.
    EXPECT_EQ(Verdict::Line, lines.Unasked("> ", false, false, ledger));
}

}  // namespace
