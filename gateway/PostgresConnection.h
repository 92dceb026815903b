#pragma once

#include "SqlConnection.h"

struct pg_conn;

// A new connection (check its status), with the gateway's bounds on connecting and on a
// server that vanishes.
pg_conn* ConnectPostgres(const std::string& conninfo);

// PostgreSQL through libpq, for several gateways on one queue. A connection that breaks is
// dropped and made anew by the next statement.
class PostgresConnection : public SqlConnection {
public:
    PostgresConnection(std::string conninfo, int64_t statementMs);
    ~PostgresConnection() override;
    PostgresConnection(const PostgresConnection&) = delete;
    PostgresConnection& operator=(const PostgresConnection&) = delete;

    SqlResult Run(const std::string& sql, const std::vector<SqlValue>& params) override;
    void RunScript(const std::string& sql) override;
    const char* Dialect() const override { return "postgresql"; }
    const char* NowMs() const override { return "CAST(EXTRACT(EPOCH FROM clock_timestamp()) * 1000 AS BIGINT)"; }
    const char* BeginWrite() const override { return "BEGIN"; }
    const char* LockSkipLocked() const override { return " FOR UPDATE SKIP LOCKED"; }
    std::string InsertLock(const std::string& table) const override
    {
        return "LOCK TABLE " + table + " IN ROW EXCLUSIVE MODE";
    }
    const char* MigrationLock() const override { return "SELECT pg_advisory_xact_lock(7605190001)"; }

private:
    void Open();
    [[noreturn]] void Fail(const std::string& what);

    std::string Conninfo;
    const int64_t StatementMs;
    pg_conn* Conn = nullptr;
};
