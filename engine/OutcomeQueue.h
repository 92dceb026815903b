#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>

#include "support/Lock.h"

// The outcome of each message (each SendSms that returned 1) for the host to poll, once all
// its pieces have finished, and the number of pieces each port still has queued or in
// flight. The worker and the queue operations report every piece's end; the host takes the
// outcomes oldest first. Nothing here calls out, waits or logs: the lock is held for one
// update.
class OutcomeQueue {
public:
    // The values of MORVIK_OUTCOME_* in Morvik.h.
    enum Outcome : int32_t {
        Sent = 1,
        Refused = 2,
        NoAnswer = 3,
        DeviceGone = 4,
        NotEncodable = 5,
        Dropped = 6,
        CutOff = 7,
    };

    struct Result {
        int32_t Port = -1;
        int32_t Tag = 0;
        int32_t Outcome = 0;
        int32_t Sent = 0;
        int32_t Pieces = 0;
        int32_t Cause = 0;
    };

    // One message on its way; its pieces share it.
    struct Message {
        int32_t Port;
        int32_t Tag;
        int32_t Pieces;
        int32_t Finished = 0;
        int32_t Sent = 0;
        int32_t Outcome = OutcomeQueue::Sent;  // the first piece that did not go decides
        int32_t Cause = 0;
        int32_t Decider = -1;  // that piece's index, however the pieces' ends come in time
    };

    // The newest unread outcomes kept for a host that does not read them.
    static constexpr size_t Kept = 1000;
    static constexpr int32_t PortCount = 32;

    OutcomeQueue() = default;
    virtual ~OutcomeQueue() = default;
    OutcomeQueue(const OutcomeQueue&) = delete;
    OutcomeQueue& operator=(const OutcomeQueue&) = delete;

    // A message of pieces pieces for port; may throw std::bad_alloc (nothing is counted).
    static std::shared_ptr<Message> Create(int32_t port, int32_t tag, int32_t pieces);
    // Its pieces are in the send queue now. Does not fail.
    void Queued(const Message& message);
    // The piece of index has ended: sent, or not with outcome and cause (a +CMS/+CME ERROR
    // number).
    void PieceEnded(Message& message, int32_t index, int32_t outcome, int32_t cause = 0);

    // The oldest unread outcome; false when none is waiting.
    bool Take(Result& result);
    // How many outcomes were dropped unread because more than Kept were waiting.
    int64_t Lost() const;
    // Pieces queued or in flight for port, or for all ports with -1.
    int32_t Pending(int32_t port) const;

private:
    mutable Lock Guard;
    std::deque<Result> Ready;
    int64_t LostCount = 0;
    std::atomic<int32_t> PendingPieces[PortCount] = {};
};
