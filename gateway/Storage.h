#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "SqlConnection.h"

// A row to queue, as `morvik-gateway queue` or any INSERT gives it.
struct NewMessage {
    std::string Phone;
    std::string Text;
    std::optional<int> Port;
    std::optional<std::string> Gateway;
    int Priority = 0;
    std::optional<std::string> Reference;
};

// A row a gateway has claimed for one of its ports.
struct ClaimedRow {
    int64_t Id = 0;
    std::string Phone;
    std::string Text;
    int Priority = 0;
    int Attempts = 0;
};

// How a row ends, or goes back to the queue.
struct RowResult {
    std::string State; // queued (again), sent, failed, refused, unknown
    std::optional<int> Outcome;
    std::optional<int> Sent;
    std::optional<int> Pieces;
    std::optional<int> Cause;
    std::string Reason;
    int64_t RetryAfterMs = 0; // for queued: the pause before it may be claimed again
};

struct GatewayIdentity {
    std::string Name;
    std::string Host;
    int64_t Pid = 0;
};

// What another run of the same name left in the gateways table.
struct GatewayLease {
    std::string Host;
    int64_t Pid = 0;
    int64_t MsLeft = 0; // of its lease; 0 or less: expired
    bool Stopped = false;
};

struct PortReport {
    int Port = 0;
    bool Working = true;
    int64_t RestMs = 0;
    std::string Why;
    std::optional<int> Registered;
    std::optional<int> Signal;
    std::optional<std::string> Network;
};

struct ReceivedMessage {
    int Port = 0;
    std::string Sender;
    std::string Text;
    std::string SentAt;
};

struct DeliveryReport {
    int Port = 0;
    int Tag = 0;
    int Piece = 0;
    int Pieces = 0;
    int Status = 0;
    std::string DoneAt;
};

// One line of `status`: the rows of one gateway and port in each state.
struct StatusLine {
    std::string Gateway; // "" for rows no gateway has taken
    int Port = -1;       // -1 for rows without a port
    int64_t Queued = 0, Sending = 0, Sent = 0, Failed = 0, Refused = 0, Unknown = 0;
    std::optional<PortReport> State;
    std::optional<bool> Alive;
};

// The queue and what the gateway writes back, behind one small interface. Every function
// throws StorageError when the database fails; the caller pauses and calls again.
class Storage {
public:
    virtual ~Storage() = default;
    // Creates or updates the schema to this version of the service.
    virtual void Migrate() = 0;
    virtual int64_t Queue(const NewMessage& message) = 0;
    // Takes at most `limit` due rows for the gateway's port: rows for that port and rows
    // without one, of that gateway or of none; highest priority first, oldest first.
    virtual std::vector<ClaimedRow> Claim(const std::string& gateway, int port, int limit) = 0;
    // Marks a claimed row as handed to the library; false when it is no longer this
    // gateway's (a lease that others saw expire): then it must not be sent.
    virtual bool Hand(const std::string& gateway, int64_t id) = 0;
    // Writes a row's end (or its return to the queue) into the row.
    virtual void Finish(const std::string& gateway, int64_t id, const RowResult& result) = 0;
    // Gives a claimed row that was not handed over back to the queue.
    virtual void Release(const std::string& gateway, int64_t id) = 0;
    // The highest row id: a cheap look whether something new was queued.
    virtual int64_t NewestId() = 0;
    // A number that changes when the database was written by others, found without reading
    // a table (SQLite's data version); 0 when the database gives none.
    virtual int64_t WriteStamp() = 0;

    virtual std::optional<GatewayLease> Lease(const std::string& name) = 0;
    virtual void Renew(const GatewayIdentity& self, int64_t leaseMs, bool starting) = 0;
    virtual void Stopped(const std::string& name) = 0;
    // Settles the rows of every gateway whose lease has expired, and with includeSelf (at its
    // own start) those of the named one:
    // rows never handed over go back to the queue; rows handed over end
    // `unknown`, or go back to the queue when resendUnknown. How many rows of each.
    virtual std::pair<int64_t, int64_t> Settle(const std::string& self, bool includeSelf, bool resendUnknown) = 0;

    virtual void SetPort(const std::string& gateway, const PortReport& port) = 0;
    // Writes `held`, then what `take` hands over (until it gives false, or `limit` in all),
    // in one transaction that holds the table's write lock before the first take: while the
    // table cannot be written nothing more is taken. `held` keeps what was taken until the
    // commit empties it. One that is stored already (the library handed it over again) is
    // not stored twice. How many were written.
    virtual size_t StoreReceived(const std::string& gateway, std::vector<ReceivedMessage>& held,
                               const std::function<bool(ReceivedMessage&)>& take, size_t limit) = 0;
    virtual size_t StoreReports(const std::string& gateway, std::vector<DeliveryReport>& held,
                              const std::function<bool(DeliveryReport&)>& take, size_t limit) = 0;
    virtual std::vector<StatusLine> Status() = 0;
};

