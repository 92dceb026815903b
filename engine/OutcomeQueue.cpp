/*
 * Turns the ends of a message's single pieces into one result per message, kept in a bounded queue
 * until taken. Queued adds the pieces to their port's pending count; each PieceEnded takes one
 * off, and the last one queues the result for Take. Guard covers the tallies and the queue, while
 * the pending counts are atomics read without it.
 */
#include "engine/OutcomeQueue.h"

std::shared_ptr<OutcomeQueue::Message> OutcomeQueue::Create(int32_t port, int32_t tag, int32_t pieces)
{
    auto message = std::make_shared<Message>();
    message->Port = port;
    message->Tag = tag;
    message->Pieces = pieces;
    return message;
}

void OutcomeQueue::Queued(const Message& message)
{
    PendingPieces[message.Port].fetch_add(message.Pieces);
}

void OutcomeQueue::PieceEnded(Message& message, int32_t index, int32_t outcome, int32_t cause)
{
    LockHolder hold(Guard);
    PendingPieces[message.Port].fetch_sub(1);
    ++message.Finished;
    // A later piece may end first (dropped from the queue while an earlier one is in flight):
    // the earliest piece in the message's order decides.
    if (outcome == Sent) {
        // With pieces ending as 2 dropped, 0 refused, 1 sent, Decider goes from 2 to 0: the result
        // carries piece 0's outcome and cause, with Sent 1.
        ++message.Sent;
    } else if (message.Decider < 0 || index < message.Decider) {
        message.Decider = index;
        message.Outcome = outcome;
        message.Cause = cause;
    }
    if (message.Finished < message.Pieces)
        return;
    Result result;
    result.Port = message.Port;
    result.Tag = message.Tag;
    result.Outcome = message.Outcome;
    result.Sent = message.Sent;
    result.Pieces = message.Pieces;
    result.Cause = message.Cause;
    try {
        // When full, the oldest untaken result makes room and counts as lost.
        if (Ready.size() >= Kept) {
            Ready.pop_front();
            ++LostCount;
        }
        Ready.push_back(result);
    } catch (...) {
        // Out of memory: this outcome is lost, and counted so.
        ++LostCount;
    }
}

bool OutcomeQueue::Take(Result& result)
{
    LockHolder hold(Guard);
    if (Ready.empty())
        return false;
    result = Ready.front();
    Ready.pop_front();
    return true;
}

int64_t OutcomeQueue::Lost() const
{
    LockHolder hold(Guard);
    return LostCount;
}

int32_t OutcomeQueue::Pending(int32_t port) const
{
    if (port >= 0 && port < PortCount)
        return PendingPieces[port].load();
    // A port out of range, such as -1, asks for the sum over the ports, which is no single
    // snapshot while pieces end.
    int32_t total = 0;
    for (const std::atomic<int32_t>& count : PendingPieces) total += count.load();
    return total;
}
