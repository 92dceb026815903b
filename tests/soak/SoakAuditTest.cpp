// The soak's judge of a piece that the log failed although the modem answered it OK at
// once: rightly failed when the line was stopped while the PDU was entered (the PDU waited
// in the line past the library's bound), mis-credited otherwise.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "Morvik.h"
#include "SimRecord.h"
#include "SoakAudit.h"
#include "SoakText.h"

namespace {

struct Case {
    const char* name;
    std::vector<std::string> modesBefore;  // mode lines before the AT+CMGS
    std::vector<std::string> modesWhile;   // mode lines between the AT+CMGS and the PDU
    bool stalled;
};

std::string TempFile(const std::string& name, const std::string& text)
{
    const std::string path = ::testing::TempDir() + name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

TEST(SoakAudit, AFailedPieceThatTheModemAnsweredOkIsRightOnlyWhenItsLineWasStopped)
{
    const Case cases[] = {
        {"no stall", {}, {}, false},
        {"stall in effect at the command", {"stall"}, {}, true},
        {"stall cmgs set before", {"stall cmgs"}, {}, true},
        {"stalled while entered", {}, {"stall"}, true},
        {"let go before the command", {"stall", "normal"}, {}, false},
        {"slow while entered", {}, {"slow 200"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int32_t id = 7;
        const std::string text = SoakText::Piece(id, 0, 1);
        const std::string hex = "0011000B919471010010F0000801";
        SoakAudit audit(2000, 100, 100);
        audit.ReadAccepted(TempFile("accepted", "A 7 0 1\n"));
        audit.ReadOutcomes(TempFile("outcomes", "O 7 0 " + std::to_string(MORVIK_OUTCOME_NO_ANSWER) + " 0 1 0\n"));
        audit.ReadTrace({"WRITE: AT+CMGS=140", "WRITE: " + hex, "READ: >  | ", "WRITE: <ESC>",
                         "Send Msg " + SoakText::Phone(0) + " [" + text + "] Fail"});

        std::vector<std::string> lines;
        for (const std::string& mode : c.modesBefore) lines.push_back(R"({"com":1,"type":"mode","text":")" + mode + "\"}");
        lines.push_back(R"({"com":1,"type":"command","text":"AT+CMGS=140"})");
        for (const std::string& mode : c.modesWhile) lines.push_back(R"({"com":1,"type":"mode","text":")" + mode + "\"}");
        lines.push_back(R"({"com":1,"type":"sms","text":")" + text + R"(","pdu":")" + hex +
                        R"(","ref":1,"ok":true,"answer":"OK","id":3,"prompt":true})");
        lines.push_back(R"({"com":1,"type":"answered","id":3,"after_ms":0})");
        std::vector<SimRecord> records;
        for (const std::string& line : lines) {
            SimRecord record;
            ASSERT_TRUE(SimRecord::Parse(line, record)) << line;
            records.push_back(record);
        }
        audit.ReadRecord(records);

        const SoakFigures figures = audit.Run();
        EXPECT_EQ(c.stalled ? 1 : 0, figures.FailedOkStalled);
        EXPECT_EQ(c.stalled ? 0 : 1, figures.MisCredited);
    }
}

}  // namespace
