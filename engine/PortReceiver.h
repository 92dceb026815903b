#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "encoding/PartJoiner.h"
#include "engine/LineClassifier.h"
#include "engine/ReceiveSettings.h"
#include "engine/ReceivedQueue.h"

// The receiving side of one port: asks the modem to indicate what arrives (AT+CNMI, with
// fallbacks, or polls its storage when it takes none), reads what is stored, takes the
// unsolicited lines, decodes, joins the parts of concatenated messages and hands the
// messages and reports to the host's queue; deletes from the modem what the host has taken.
// It chooses one command at a time (NextCommand) and is told its answer (Answered). Guarded
// by the port's exchange lock; the piece references (PieceSent) outlive the openings.
class PortReceiver {
public:
    PortReceiver();

    // A new opening of the port (receiving on).
    void Begin(const ReceiveSettings& settings, int32_t port, ReceivedQueue& queue, uint64_t nowMs);
    // The port has closed: what is held goes (it stays on the modem).
    void End();
    bool Active() const { return Queue != nullptr; }
    // The opening's part is done: the indications are set up (or polling chosen) and what
    // was stored has been listed.
    bool Settled() const { return Stage == Phase::Ready; }

    // An unsolicited line (LineClassifier::Unsolicited).
    void Unsolicited(LineClassifier::Kind kind, const std::string& line);
    // The next command of the receiving side, if one is due.
    bool NextCommand(uint64_t nowMs, std::string& command);
    // The answer to the command that NextCommand gave: its lines as the wait logged them
    // (" | " between them) and whether it ended with OK.
    void Answered(const std::string& answer, bool ok, uint64_t nowMs);
    // A piece of the port went with the modem's reference mr (+CMGS: <mr>).
    void PieceSent(int32_t mr, int32_t tag, int32_t piece, int32_t pieces);

private:
    enum class Phase { Notify, List, Ready };
    enum class Asked { None, Notify, List, Read, Delete };
    using JoinKey = std::tuple<std::string, uint16_t, bool, uint8_t>;
    struct PieceRef {
        int32_t Tag;
        int32_t Piece;
        int32_t Pieces;
    };

    // A PDU of the modem: from storage slot (-1 for a direct delivery).
    void Take(int32_t slot, const std::string& hex);
    void HandOver(std::vector<JoinedMessage>& ready);
    void TakeList(const std::vector<std::string>& lines);
    void TakeRead(const std::vector<std::string>& lines);

    ReceiveSettings Settings;
    int32_t Port = 0;
    ReceivedQueue* Queue = nullptr;
    uint32_t Opening = 0;
    Phase Stage = Phase::Notify;
    size_t Combination = 0;
    bool Polling = false;
    bool Relist = false;
    uint64_t NextPollMs = 0;
    Asked Last = Asked::None;
    int32_t LastSlot = -1;
    bool DeliveryIsReport = false;
    std::deque<int32_t> ToRead;
    std::set<int32_t> Held;  // slots read in this opening and not deleted
    PartJoiner Joiner;
    std::map<JoinKey, std::vector<int32_t>> PartSlots;
    std::map<int32_t, PieceRef> Pieces;
};
