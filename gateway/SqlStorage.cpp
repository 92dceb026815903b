/*
 * Keeps a message queue in SQL tables and, beside it, gateway leases, port states, received
 * messages and delivery reports. Claim takes a queued row, Hand marks it as sending, and Finish
 * writes its end or puts it back; Release and Settle return rows that were not handed over. The
 * claimed_by column says who owns a row, and the updates test it, so a gateway that lost a row
 * cannot change it. Times come from the database's clock through @NOW. The public methods hold
 * Lock, which is not recursive, so none may call another.
 */
#include "SqlStorage.h"

#include <map>

#include "Migrations.h"
#include "PostgresConnection.h"
#include "PostgresListener.h"
#include "SqliteConnection.h"

namespace {

int64_t Number(const std::optional<std::string>& value)
{
    return value ? std::stoll(*value) : 0;
}

std::optional<int> MaybeNumber(const std::optional<std::string>& value)
{
    if (!value) return std::nullopt;
    return static_cast<int>(std::stoll(*value));
}

// The rows of a gateway that is no more: the named one (at its own start), and every
// gateway whose lease ran out or that never registered.
const char* DeadOwner(bool includeSelf)
{
    // The subquery lists the gateways whose lease still runs, so an owner that never registered is
    // missing from it and counts as dead. Without includeSelf the caller's own rows are left alone
    // even if its lease has run out.
    return includeSelf ? "(claimed_by = $1 OR claimed_by NOT IN (SELECT name FROM gateways WHERE name <> $1 AND "
                         "lease_until >= @NOW))"
                       : "(claimed_by <> $1 AND claimed_by NOT IN (SELECT name FROM gateways WHERE lease_until >= "
                         "@NOW))";
}

} // namespace

SqlStorage::SqlStorage(std::unique_ptr<SqlConnection> connection) : Db(std::move(connection)) {}

std::string SqlStorage::Now() const { return std::string("(") + Db->NowMs() + ")"; }

// Callers must already hold Lock, since this takes none. The void case needs its own branch
// because there is no result to keep across the COMMIT.
template <typename Body>
auto SqlStorage::InTransaction(Body body) -> decltype(body())
{
    // Outside the try: if the transaction never began, there is nothing to roll back.
    Db->Run(Db->BeginWrite(), {});
    try {
        if constexpr (std::is_void_v<decltype(body())>) {
            body();
            Db->Run("COMMIT", {});
        } else {
            auto result = body();
            Db->Run("COMMIT", {});
            return result;
        }
    } catch (...) {
        try {
            Db->Run("ROLLBACK", {});
        } catch (const StorageError&) {
            // The connection is gone, and the transaction with it.
        }
        throw;
    }
}

namespace {

// The statement with @NOW replaced by the database's clock.
std::string WithNow(std::string sql, const std::string& now)
{
    // The search goes on behind the inserted text. Only statement text passes through here; a
    // message text travels as a parameter, so an @NOW inside one stays as it is.
    for (size_t at = sql.find("@NOW"); at != std::string::npos; at = sql.find("@NOW", at + now.size()))
        sql.replace(at, 4, now);
    return sql;
}

} // namespace

void SqlStorage::Migrate()
{
    std::lock_guard<std::mutex> guard(Lock);
    InTransaction([&] {
        if (*Db->MigrationLock() != '\0') Db->Run(Db->MigrationLock(), {});
        Db->Run("CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)", {});
        SqlResult current = Db->Run("SELECT version FROM schema_version", {});
        if (current.Rows.empty()) Db->Run("INSERT INTO schema_version (version) VALUES (0)", {});
        // current was read before the INSERT, so a new database still shows no rows here and
        // starts at 0.
        const int64_t version = current.Rows.empty() ? 0 : Number(current.Rows[0][0]);
        const std::vector<std::string>& steps = Migrations(Db->Dialect());
        if (version > static_cast<int64_t>(steps.size()))
            throw StorageError("the database's schema is version " + std::to_string(version) +
                               ", newer than this gateway's " + std::to_string(steps.size()));
        // The version is the number of steps already applied. With version 2 and four steps, the
        // loop runs steps[2] and steps[3] and writes 3, then 4. New steps may therefore only go at
        // the end of the list. A failing step rolls back the whole run.
        for (size_t i = static_cast<size_t>(version); i < steps.size(); ++i) {
            Db->RunScript(steps[i]);
            Db->Run("UPDATE schema_version SET version = $1", {static_cast<int64_t>(i + 1)});
        }
    });
}

int64_t SqlStorage::Queue(const NewMessage& message)
{
    std::lock_guard<std::mutex> guard(Lock);
    SqlResult result = Db->Run("INSERT INTO outbox (phone, text, port, gateway, priority, reference) VALUES ($1, $2, $3, "
                               "$4, $5, $6) RETURNING id",
                               {message.Phone, message.Text, SqlValue::Maybe(message.Port),
                                SqlValue::Maybe(message.Gateway), message.Priority, SqlValue::Maybe(message.Reference)});
    if (result.Rows.empty()) throw StorageError("the INSERT gave no id");
    return Number(result.Rows[0][0]);
}

std::vector<ClaimedRow> SqlStorage::Claim(const std::string& gateway, int port, int limit)
{
    std::lock_guard<std::mutex> guard(Lock);
    return InTransaction([&] {
        // Choosing and marking share one transaction, so two gateways cannot both take a row. A
        // NULL port, gateway or not_before puts no restriction on it. With limit 2 and due rows 5
        // (priority 0), 6 (priority 1) and 7 (priority 0), this picks 6, then 5.
        SqlResult due = Db->Run(
            WithNow("SELECT id, phone, text, priority, attempts FROM outbox WHERE state = 'queued' AND (port IS NULL OR "
                    "port = $2) AND (gateway IS NULL OR gateway = $1) AND (not_before IS NULL OR not_before <= @NOW) "
                    "ORDER BY priority DESC, id LIMIT $3",
                    Now()) +
                Db->LockSkipLocked(),
            {gateway, port, limit});
        std::vector<ClaimedRow> rows;
        for (const SqlRow& r : due.Rows) {
            ClaimedRow row;
            row.Id = Number(r[0]);
            row.Phone = r[1].value_or("");
            row.Text = r[2].value_or("");
            row.Priority = static_cast<int>(Number(r[3]));
            // The count before this try: Hand adds one when the row goes to the library, so a
            // released row has used up no attempt.
            row.Attempts = static_cast<int>(Number(r[4]));
            rows.push_back(std::move(row));
        }
        // One statement text for every row, so that it stays prepared.
        for (const ClaimedRow& row : rows)
            Db->Run(WithNow("UPDATE outbox SET state = 'claimed', claimed_by = $1, sent_port = $2, claimed_at = @NOW "
                            "WHERE id = $3",
                            Now()),
                    {gateway, port, row.Id});
        return rows;
    });
}

bool SqlStorage::Hand(const std::string& gateway, int64_t id)
{
    std::lock_guard<std::mutex> guard(Lock);
    // Testing state and owner and changing the row are one statement, so nobody can take the row
    // in between. No changed row, say after another gateway's Settle requeued it, gives false.
    return Db->Run(WithNow("UPDATE outbox SET state = 'sending', attempts = attempts + 1, handed_at = @NOW WHERE id = $1 "
                           "AND state = 'claimed' AND claimed_by = $2",
                           Now()),
                   {id, gateway})
               .Changed == 1;
}

void SqlStorage::Finish(const std::string& gateway, int64_t id, const RowResult& result)
{
    std::lock_guard<std::mutex> guard(Lock);
    // A row that others settled as `unknown` while this gateway was cut off still takes
    // what the modem answered; a row that went back to the queue is no longer this one's.
    std::vector<SqlValue> params = {id,
                                    gateway,
                                    result.State,
                                    SqlValue::Maybe(result.Outcome),
                                    SqlValue::Maybe(result.Sent),
                                    SqlValue::Maybe(result.Pieces),
                                    SqlValue::Maybe(result.Cause),
                                    result.Reason};
    // A row going back gives up its owner and port and is due only after the pause: RetryAfterMs
    // 60000 sets not_before one minute past the database's clock. Only this statement names $9, so
    // the ninth parameter is added only here.
    if (result.State == "queued") {
        params.emplace_back(result.RetryAfterMs);
        Db->Run(WithNow("UPDATE outbox SET state = $3, outcome = $4, sent = $5, pieces = $6, cause = $7, reason = $8, "
                        "not_before = @NOW + $9, claimed_by = NULL, sent_port = NULL, claimed_at = NULL "
                        "WHERE id = $1 AND claimed_by = $2 AND state IN ('claimed', 'sending', 'unknown')",
                        Now()),
                params);
    } else {
        // claimed_by and sent_port stay in the row, so Status counts it under the gateway and port
        // that sent it, and StoreReports can match its reports. A row this gateway no longer owns
        // is left unchanged without an error.
        Db->Run(WithNow("UPDATE outbox SET state = $3, outcome = $4, sent = $5, pieces = $6, cause = $7, reason = $8, "
                        "done_at = @NOW WHERE id = $1 AND claimed_by = $2 AND state IN ('claimed', 'sending', "
                        "'unknown')",
                        Now()),
                params);
    }
}

void SqlStorage::Release(const std::string& gateway, int64_t id)
{
    std::lock_guard<std::mutex> guard(Lock);
    // The state test keeps a row that was already handed over from being queued again. not_before
    // had passed or was NULL when the row was claimed, so it is due again at once.
    Db->Run("UPDATE outbox SET state = 'queued', claimed_by = NULL, sent_port = NULL, claimed_at = NULL WHERE id = $1 "
            "AND claimed_by = $2 AND state = 'claimed'",
            {id, gateway});
}

int64_t SqlStorage::NewestId()
{
    std::lock_guard<std::mutex> guard(Lock);
    SqlResult result = Db->Run("SELECT COALESCE(MAX(id), 0) FROM outbox", {});
    return result.Rows.empty() ? 0 : Number(result.Rows[0][0]);
}

int64_t SqlStorage::WriteStamp()
{
    std::lock_guard<std::mutex> guard(Lock);
    return Db->WriteStamp();
}

std::optional<GatewayLease> SqlStorage::Lease(const std::string& name)
{
    std::lock_guard<std::mutex> guard(Lock);
    SqlResult result =
        Db->Run(WithNow("SELECT host, pid, lease_until - @NOW, stopped_at FROM gateways WHERE name = $1", Now()), {name});
    if (result.Rows.empty()) return std::nullopt;
    const SqlRow& r = result.Rows[0];
    GatewayLease lease;
    lease.Host = r[0].value_or("");
    lease.Pid = Number(r[1]);
    lease.MsLeft = Number(r[2]);
    lease.Stopped = r[3].has_value();
    return lease;
}

void SqlStorage::Renew(const GatewayIdentity& self, int64_t leaseMs, bool starting)
{
    std::lock_guard<std::mutex> guard(Lock);
    // A start writes the whole row and clears stopped_at, whether or not the name was known. A
    // later renewal only moves seen_at and lease_until; if the row is gone, it changes nothing and
    // does not bring it back.
    if (starting)
        Db->Run(WithNow("INSERT INTO gateways (name, host, pid, started_at, seen_at, lease_until, stopped_at) VALUES ($1, "
                        "$2, $3, @NOW, @NOW, @NOW + $4, NULL) ON CONFLICT (name) DO UPDATE SET host = excluded.host, "
                        "pid = excluded.pid, started_at = excluded.started_at, seen_at = excluded.seen_at, "
                        "lease_until = excluded.lease_until, stopped_at = NULL",
                        Now()),
                {self.Name, self.Host, self.Pid, leaseMs});
    else
        Db->Run(WithNow("UPDATE gateways SET seen_at = @NOW, lease_until = @NOW + $2 WHERE name = $1", Now()),
                {self.Name, leaseMs});
}

void SqlStorage::Stopped(const std::string& name)
{
    std::lock_guard<std::mutex> guard(Lock);
    // Ending the lease, not just noting the stop, lets others take over the rows without waiting:
    // DeadOwner asks for lease_until >= @NOW, which fails as soon as the clock moves on.
    Db->Run(WithNow("UPDATE gateways SET stopped_at = @NOW, lease_until = @NOW WHERE name = $1", Now()), {name});
}

std::pair<int64_t, int64_t> SqlStorage::Settle(const std::string& self, bool includeSelf, bool resendUnknown)
{
    std::lock_guard<std::mutex> guard(Lock);
    return InTransaction([&] {
        const std::string dead = WithNow(DeadOwner(includeSelf), Now());
        const int64_t requeued =
            Db->Run("UPDATE outbox SET state = 'queued', claimed_by = NULL, sent_port = NULL, claimed_at = NULL "
                    "WHERE state = 'claimed' AND " + dead,
                    {self})
                .Changed;
        // Marking the row unknown leaves claimed_by in place, so a gateway that was only cut off
        // can still write the true result through Finish. Queueing it again clears claimed_by, so
        // that late result no longer matches, and the message may go out twice.
        const char* unknown =
            resendUnknown
                ? "UPDATE outbox SET state = 'queued', claimed_by = NULL, sent_port = NULL, claimed_at = NULL, reason = "
                  "'its gateway stopped while the library had it; sent again, as the settings say' WHERE state = "
                  "'sending' AND "
                : "UPDATE outbox SET state = 'unknown', reason = 'its gateway stopped while the library had it: the "
                  "modem may have sent it', done_at = @NOW WHERE state = 'sending' AND ";
        const int64_t settled = Db->Run(WithNow(unknown, Now()) + dead, {self}).Changed;
        return std::make_pair(requeued, settled);
    });
}

void SqlStorage::SetPort(const std::string& gateway, const PortReport& port)
{
    std::lock_guard<std::mutex> guard(Lock);
    // A rest is kept as its end time: RestMs 5000 gives @NOW + 5000, and 0 gives NULL because the
    // CASE has no ELSE. On conflict, COALESCE keeps the last known registered, signal and network
    // where the new report has none; the other columns are overwritten.
    Db->Run(WithNow("INSERT INTO ports (gateway, port, working, resting_until, why, registered, signal, network, "
                    "updated_at) VALUES ($1, $2, $3, CASE WHEN $4 > 0 THEN @NOW + $4 END, $5, $6, $7, $8, @NOW) "
                    "ON CONFLICT (gateway, port) DO UPDATE SET working = excluded.working, resting_until = "
                    "excluded.resting_until, why = excluded.why, registered = COALESCE(excluded.registered, "
                    "ports.registered), signal = COALESCE(excluded.signal, ports.signal), network = "
                    "COALESCE(excluded.network, ports.network), updated_at = excluded.updated_at",
                    Now()),
            {gateway, port.Port, port.Working ? 1 : 0, port.RestMs, port.Why, SqlValue::Maybe(port.Registered),
             SqlValue::Maybe(port.Signal), SqlValue::Maybe(port.Network)});
}

// take runs with Lock held and the transaction open, so it must not call back into this object. If
// anything throws, held still has the items taken so far, and the caller passes the same vector in
// again.
template <typename Item, typename Insert>
size_t SqlStorage::Store(const char* table, std::vector<Item>& held, const std::function<bool(Item&)>& take,
                       size_t limit, Insert insert)
{
    std::lock_guard<std::mutex> guard(Lock);
    InTransaction([&] {
        const std::string lock = Db->InsertLock(table);
        if (!lock.empty()) Db->Run(lock, {});
        for (const Item& item : held) insert(item);
        Item item;
        // The size is tested first, so nothing is taken that has no room: with 3 held and a limit
        // of 10, take hands over at most 7.
        while (held.size() < limit && take(item)) {
            // Into held before the insert, so an item whose insert fails is not lost.
            held.push_back(item);
            insert(item);
            item = Item();
        }
    });
    // Reached only after the COMMIT. The count includes items that ON CONFLICT skipped as stored
    // already.
    const size_t written = held.size();
    held.clear();
    return written;
}

size_t SqlStorage::StoreReceived(const std::string& gateway, std::vector<ReceivedMessage>& held,
                               const std::function<bool(ReceivedMessage&)>& take, size_t limit)
{
    return Store("inbox", held, take, limit, [&](const ReceivedMessage& message) {
        Db->Run("INSERT INTO inbox (gateway, port, sender, text, sent_at) VALUES ($1, $2, $3, $4, $5) ON CONFLICT DO "
                "NOTHING",
                {gateway, message.Port, message.Sender, message.Text, message.SentAt});
    });
}

size_t SqlStorage::StoreReports(const std::string& gateway, std::vector<DeliveryReport>& held,
                              const std::function<bool(DeliveryReport&)>& take, size_t limit)
{
    // The tag of a piece is its row's id: the report belongs to that row, when this gateway
    // sent it.
    return Store("reports", held, take, limit, [&](const DeliveryReport& report) {
        Db->Run("INSERT INTO reports (outbox_id, gateway, port, tag, piece, pieces, status, done_at) VALUES ((SELECT "
                "id FROM outbox WHERE id = $3 AND claimed_by = $1), $1, $2, $3, $4, $5, $6, $7) ON CONFLICT DO NOTHING",
                {gateway, report.Port, report.Tag, report.Piece, report.Pieces, report.Status, report.DoneAt});
    });
}

std::vector<StatusLine> SqlStorage::Status()
{
    std::lock_guard<std::mutex> guard(Lock);
    std::map<std::pair<std::string, int>, StatusLine> lines;
    auto line = [&](const std::string& gateway, int port) -> StatusLine& {
        StatusLine& l = lines[{gateway, port}];
        l.Gateway = gateway;
        l.Port = port;
        return l;
    };
    // The gateway and port that took a row win over those it was addressed to. A row queued for no
    // one falls under '' and -1; once gateway a claims it for port 3, it moves to a and 3.
    SqlResult counts = Db->Run("SELECT COALESCE(claimed_by, gateway, ''), COALESCE(sent_port, port, -1), state, "
                               "COUNT(*) FROM outbox GROUP BY COALESCE(claimed_by, gateway, ''), "
                               "COALESCE(sent_port, port, -1), state",
                               {});
    for (const SqlRow& r : counts.Rows) {
        StatusLine& l = line(r[0].value_or(""), static_cast<int>(Number(r[1])));
        const std::string state = r[2].value_or("");
        const int64_t n = Number(r[3]);
        if (state == "queued") l.Queued += n;
        else if (state == "claimed" || state == "sending") l.Sending += n;
        else if (state == "sent") l.Sent += n;
        else if (state == "failed") l.Failed += n;
        else if (state == "refused") l.Refused += n;
        else if (state == "unknown") l.Unknown += n;
    }
    SqlResult ports = Db->Run(WithNow("SELECT gateway, port, working, resting_until - @NOW, why, registered, signal, "
                                      "network FROM ports",
                                      Now()),
                              {});
    for (const SqlRow& r : ports.Rows) {
        StatusLine& l = line(r[0].value_or(""), static_cast<int>(Number(r[1])));
        PortReport state;
        state.Port = l.Port;
        state.Working = Number(r[2]) != 0;
        state.RestMs = r[3] ? Number(r[3]) : 0;
        state.Why = r[4].value_or("");
        state.Registered = MaybeNumber(r[5]);
        state.Signal = MaybeNumber(r[6]);
        state.Network = r[7];
        l.State = state;
    }
    SqlResult gateways =
        Db->Run(WithNow("SELECT name, CASE WHEN stopped_at IS NULL AND lease_until >= @NOW THEN 1 ELSE 0 END FROM "
                        "gateways",
                        Now()),
                {});
    std::map<std::string, bool> alive;
    for (const SqlRow& r : gateways.Rows) alive[r[0].value_or("")] = Number(r[1]) != 0;
    std::vector<StatusLine> result;
    // The map's key puts the lines in order of gateway, then port. Alive stays empty for a name
    // that is not in gateways.
    for (auto& [key, l] : lines) {
        auto found = alive.find(l.Gateway);
        if (found != alive.end()) l.Alive = found->second;
        result.push_back(l);
    }
    return result;
}

namespace {

bool IsSqlite(const std::string& database) { return database.rfind("sqlite:", 0) == 0 && database.size() > 7; }

} // namespace

std::unique_ptr<RowListener> OpenRowListener(const std::string& database)
{
    if (IsSqlite(database)) return nullptr;
    return std::make_unique<PostgresListener>(database);
}

std::unique_ptr<Storage> OpenStorage(const std::string& database, int64_t statementMs)
{
    // Tested first, because a file path may hold an = and would then pass as a PostgreSQL
    // key=value string. sqlite:/tmp/q.db opens /tmp/q.db; statementMs has no effect there.
    if (IsSqlite(database))
        return std::make_unique<SqlStorage>(std::make_unique<SqliteConnection>(database.substr(7)));
    if (database.rfind("postgresql://", 0) == 0 || database.rfind("postgres://", 0) == 0 ||
        database.find('=') != std::string::npos)
        return std::make_unique<SqlStorage>(std::make_unique<PostgresConnection>(database, statementMs));
    throw StorageError("not a database: " + database + " (sqlite:PATH, postgresql://... or host=... dbname=...)");
}
