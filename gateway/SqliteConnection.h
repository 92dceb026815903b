#pragma once

#include <map>

#include "SqlConnection.h"

struct sqlite3;
struct sqlite3_stmt;

// SQLite in WAL mode: readers never wait for the writer, and a writer waits its turn (busy
// timeout) instead of failing.
class SqliteConnection : public SqlConnection {
public:
    explicit SqliteConnection(std::string path);
    ~SqliteConnection() override;
    SqliteConnection(const SqliteConnection&) = delete;
    SqliteConnection& operator=(const SqliteConnection&) = delete;

    SqlResult Run(const std::string& sql, const std::vector<SqlValue>& params) override;
    void RunScript(const std::string& sql) override;
    const char* Dialect() const override { return "sqlite"; }
    const char* NowMs() const override { return "CAST((julianday('now') - 2440587.5) * 86400000 AS INTEGER)"; }
    const char* BeginWrite() const override { return "BEGIN IMMEDIATE"; }
    const char* LockSkipLocked() const override { return ""; }
    std::string InsertLock(const std::string&) const override { return ""; }
    const char* MigrationLock() const override { return ""; }
    int64_t WriteStamp() override;

private:
    void Open();
    void Close();
    sqlite3_stmt* Prepared(const std::string& sql);
    [[noreturn]] void Fail(const std::string& what);

    std::string Path;
    sqlite3* Db = nullptr;
    // Statements kept prepared: the gateway runs the same few again and again, the look for
    // new rows every few milliseconds.
    std::map<std::string, sqlite3_stmt*> Statements;
};
