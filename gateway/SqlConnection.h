#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

// A failure of the database: the connection went, a statement failed. The caller pauses and
// tries again; the connection reopens itself on its next statement.
class StorageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A statement parameter: NULL, an integer or a text.
struct SqlValue {
    enum class Kind { Null, Integer, Text };
    SqlValue() = default;
    SqlValue(int64_t value) : Type(Kind::Integer), Number(value) {}
    SqlValue(int value) : Type(Kind::Integer), Number(value) {}
    SqlValue(std::string value) : Type(Kind::Text), Chars(std::move(value)) {}
    SqlValue(const char* value) : Type(Kind::Text), Chars(value) {}
    template <typename T>
    static SqlValue Maybe(const std::optional<T>& value) { return value ? SqlValue(*value) : SqlValue(); }

    Kind Type = Kind::Null;
    int64_t Number = 0;
    std::string Chars;
};

using SqlRow = std::vector<std::optional<std::string>>;

struct SqlResult {
    std::vector<SqlRow> Rows;
    int64_t Changed = 0;
};

// One connection to one database, in the few words of SQL that differ between the two.
// Parameters are written $1, $2 ... in both.
class SqlConnection {
public:
    virtual ~SqlConnection() = default;
    // One statement; StorageError when it fails. A lost connection is reopened by the next.
    virtual SqlResult Run(const std::string& sql, const std::vector<SqlValue>& params = {}) = 0;
    // Several statements without parameters (a migration).
    virtual void RunScript(const std::string& sql) = 0;
    // "sqlite" or "postgresql": the folder of its migrations.
    virtual const char* Dialect() const = 0;
    // The SQL expression of the database's clock, in milliseconds since 1970.
    virtual const char* NowMs() const = 0;
    // The start of a transaction that writes: SQLite takes its one writer's lock at once.
    virtual const char* BeginWrite() const = 0;
    // What a claiming SELECT ends with, so that two gateways never take one row.
    virtual const char* LockSkipLocked() const = 0;
    // A statement that takes the lock an INSERT into `table` needs, so that a table held by
    // someone else fails here rather than later; "" where BeginWrite took it already.
    virtual std::string InsertLock(const std::string& table) const = 0;
    // A statement that makes two migrating gateways wait for each other, or "".
    virtual const char* MigrationLock() const = 0;
    // A number that changes when another connection wrote the database, found without
    // reading a table; 0 when the database has no such thing (or it failed).
    virtual int64_t WriteStamp() { return 0; }
};
