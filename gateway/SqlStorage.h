#pragma once

#include <memory>
#include <mutex>

#include "RowListener.h"
#include "SqlConnection.h"
#include "Storage.h"

// The queue in SQL, the same statements on SQLite and PostgreSQL but for the words the
// connection gives. One connection, used by one thread at a time.
class SqlStorage : public Storage {
public:
    explicit SqlStorage(std::unique_ptr<SqlConnection> connection);

    void Migrate() override;
    int64_t Queue(const NewMessage& message) override;
    std::vector<ClaimedRow> Claim(const std::string& gateway, int port, int limit) override;
    bool Hand(const std::string& gateway, int64_t id) override;
    void Finish(const std::string& gateway, int64_t id, const RowResult& result) override;
    void Release(const std::string& gateway, int64_t id) override;
    int64_t NewestId() override;
    int64_t WriteStamp() override;
    std::optional<GatewayLease> Lease(const std::string& name) override;
    void Renew(const GatewayIdentity& self, int64_t leaseMs, bool starting) override;
    void Stopped(const std::string& name) override;
    std::pair<int64_t, int64_t> Settle(const std::string& self, bool includeSelf, bool resendUnknown) override;
    void SetPort(const std::string& gateway, const PortReport& port) override;
    size_t StoreReceived(const std::string& gateway, std::vector<ReceivedMessage>& held,
                       const std::function<bool(ReceivedMessage&)>& take, size_t limit) override;
    size_t StoreReports(const std::string& gateway, std::vector<DeliveryReport>& held,
                      const std::function<bool(DeliveryReport&)>& take, size_t limit) override;
    std::vector<StatusLine> Status() override;

private:
    // Runs body between BeginWrite and COMMIT; a failure rolls back and throws.
    template <typename Body>
    auto InTransaction(Body body) -> decltype(body());
    std::string Now() const;
    template <typename Item, typename Insert>
    size_t Store(const char* table, std::vector<Item>& held, const std::function<bool(Item&)>& take, size_t limit,
               Insert insert);

    std::mutex Lock;
    std::unique_ptr<SqlConnection> Db;
};

// `sqlite:PATH` or a PostgreSQL connection string; StorageError for anything else. On
// PostgreSQL a statement fails after statementMs.
std::unique_ptr<Storage> OpenStorage(const std::string& database, int64_t statementMs = 15000);
// What tells the database's new rows at once, or null where it has none (SQLite).
std::unique_ptr<RowListener> OpenRowListener(const std::string& database);
