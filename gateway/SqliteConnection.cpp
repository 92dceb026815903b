/*
 * Runs SQL on one SQLite file through a connection that opens itself at the first statement. Run
 * takes a statement from the cache or prepares it, binds the values, collects the rows as text and
 * resets the statement for its next use. SQLite's errors become StorageError; if opening fails,
 * the handle is closed and cleared, so the next call tries afresh. The cached statements belong to
 * the handle and are given up with it in Close.
 */
#include "SqliteConnection.h"

#include <sqlite3.h>

#include <memory>

SqliteConnection::SqliteConnection(std::string path) : Path(std::move(path)) {}

SqliteConnection::~SqliteConnection() { Close(); }

void SqliteConnection::Close()
{
    // Statements go first: sqlite3_close refuses to close a connection that still has unfinalized
    // ones.
    for (auto& [sql, statement] : Statements) sqlite3_finalize(statement);
    Statements.clear();
    if (Db != nullptr) sqlite3_close(Db);
    Db = nullptr;
}

sqlite3_stmt* SqliteConnection::Prepared(const std::string& sql)
{
    const auto found = Statements.find(sql);
    if (found != Statements.end()) return found->second;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(Db, sql.c_str(), static_cast<int>(sql.size()), &statement, nullptr) != SQLITE_OK)
        Fail("prepare");
    Statements.emplace(sql, statement);
    return statement;
}

void SqliteConnection::Fail(const std::string& what)
{
    std::string message = what + ": " + (Db != nullptr ? sqlite3_errmsg(Db) : "out of memory");
    throw StorageError(message);
}

void SqliteConnection::Open()
{
    if (Db != nullptr) return;
    const int rc = sqlite3_open_v2(Path.c_str(), &Db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                                   nullptr);
    if (rc != SQLITE_OK) {
        // SQLite may give a handle even when opening fails. Its message must be copied before the
        // handle is closed; closing a null one does nothing.
        std::string message = "sqlite:" + Path + ": " + (Db != nullptr ? sqlite3_errmsg(Db) : "out of memory");
        sqlite3_close(Db);
        Db = nullptr;
        throw StorageError(message);
    }
    sqlite3_busy_timeout(Db, 5000);
    char* error = nullptr;
    if (sqlite3_exec(Db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA foreign_keys=ON", nullptr,
                     nullptr, &error) != SQLITE_OK) {
        std::string message = std::string("sqlite:") + Path + ": " + (error != nullptr ? error : "no WAL");
        sqlite3_free(error);
        sqlite3_close(Db);
        Db = nullptr;
        throw StorageError(message);
    }
}

SqlResult SqliteConnection::Run(const std::string& sql, const std::vector<SqlValue>& params)
{
    Open();
    sqlite3_stmt* raw = Prepared(sql);
    // Ready for its next use whatever happens here.
    std::unique_ptr<sqlite3_stmt, void (*)(sqlite3_stmt*)> statement(raw, [](sqlite3_stmt* s) {
        sqlite3_reset(s);
        sqlite3_clear_bindings(s);
    });
    for (size_t i = 0; i < params.size(); ++i) {
        // Looked up by name because SQLite numbers $1 and $2 in order of first appearance: Claim's
        // query names $2 first, so $2 has index 1 and $1 index 2. A value the statement does not
        // name gives 0 and is skipped.
        const std::string name = "$" + std::to_string(i + 1);
        const int index = sqlite3_bind_parameter_index(raw, name.c_str());
        if (index == 0) continue;
        const SqlValue& value = params[i];
        int rc = SQLITE_OK;
        switch (value.Type) {
        case SqlValue::Kind::Null: rc = sqlite3_bind_null(raw, index); break;
        case SqlValue::Kind::Integer: rc = sqlite3_bind_int64(raw, index, value.Number); break;
        case SqlValue::Kind::Text:
            rc = sqlite3_bind_text(raw, index, value.Chars.data(), static_cast<int>(value.Chars.size()),
                                   SQLITE_TRANSIENT);
            break;
        }
        if (rc != SQLITE_OK) Fail("bind");
    }
    SqlResult result;
    for (;;) {
        const int rc = sqlite3_step(raw);
        if (rc == SQLITE_DONE) break;
        if (rc != SQLITE_ROW) Fail("step");
        SqlRow row;
        const int columns = sqlite3_column_count(raw);
        for (int c = 0; c < columns; ++c) {
            // The type is asked before the text conversion, which may change it. NULL must stay
            // apart from an empty text.
            if (sqlite3_column_type(raw, c) == SQLITE_NULL) {
                row.emplace_back();
            } else {
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(raw, c));
                row.emplace_back(std::string(text, static_cast<size_t>(sqlite3_column_bytes(raw, c))));
            }
        }
        result.Rows.push_back(std::move(row));
    }
    // SQLite counts the last INSERT, UPDATE or DELETE here, so after a SELECT the figure belongs
    // to an earlier statement.
    result.Changed = sqlite3_changes(Db);
    return result;
}

void SqliteConnection::RunScript(const std::string& sql)
{
    Open();
    char* error = nullptr;
    // sqlite3_exec runs all statements of the text, where Prepared would compile only the first.
    if (sqlite3_exec(Db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
        std::string message = std::string("migration: ") + (error != nullptr ? error : "failed");
        sqlite3_free(error);
        throw StorageError(message);
    }
}

int64_t SqliteConnection::WriteStamp()
{
    // The data version changes with every commit of another connection: it is read off the
    // write-ahead log's shared index, while a file's time is too coarse to tell two writes
    // in one tick apart.
    try {
        const SqlResult version = Run("PRAGMA data_version", {});
        // One is added so that 0 is left to mean no stamp: a data version of 2 gives 3.
        return version.Rows.empty() || !version.Rows[0][0] ? 0 : std::stoll(*version.Rows[0][0]) + 1;
    } catch (const std::exception&) {
        return 0;
    }
}
