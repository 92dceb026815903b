#include "PostgresConnection.h"

#include <libpq-fe.h>

#include <memory>

pg_conn* ConnectPostgres(const std::string& conninfo)
{
    // A server that cannot be reached holds the connection at most a few seconds, and one
    // that vanishes from a TCP connection is noticed within about as long (the same keys in
    // the connection string come after these and win).
    const char* const keywords[] = {"connect_timeout", "keepalives_idle", "keepalives_interval", "keepalives_count",
                                    "tcp_user_timeout", "dbname", nullptr};
    const char* const values[] = {"5", "5", "2", "3", "10000", conninfo.c_str(), nullptr};
    return PQconnectdbParams(keywords, values, 1);
}

PostgresConnection::PostgresConnection(std::string conninfo, int64_t statementMs)
    : Conninfo(std::move(conninfo)), StatementMs(statementMs)
{
}

PostgresConnection::~PostgresConnection()
{
    if (Conn != nullptr) PQfinish(Conn);
}

void PostgresConnection::Fail(const std::string& what)
{
    std::string message = what + ": " + (Conn != nullptr ? PQerrorMessage(Conn) : "out of memory");
    while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
    // A broken connection is made anew by the next statement; a failed statement on a sound
    // one leaves it as it is.
    if (Conn != nullptr && PQstatus(Conn) != CONNECTION_OK) {
        PQfinish(Conn);
        Conn = nullptr;
    }
    throw StorageError(message);
}

void PostgresConnection::Open()
{
    if (Conn != nullptr) return;
    Conn = ConnectPostgres(Conninfo);
    if (Conn == nullptr || PQstatus(Conn) != CONNECTION_OK) Fail("connect");
    // Notices (such as "relation already exists, skipping") are not events of the gateway.
    PQsetNoticeProcessor(Conn, [](void*, const char*) {}, nullptr);
    // A statement stuck behind a lock or a stalled server fails after this long, so that the
    // thread that runs it (a port's claim, an outcome's write) goes on and tries again.
    const std::string bound = "SET statement_timeout = " + std::to_string(StatementMs);
    std::unique_ptr<PGresult, void (*)(PGresult*)> set(PQexec(Conn, bound.c_str()), PQclear);
    if (!set || PQresultStatus(set.get()) != PGRES_COMMAND_OK) Fail("connect");
}

SqlResult PostgresConnection::Run(const std::string& sql, const std::vector<SqlValue>& params)
{
    Open();
    std::vector<std::string> numbers(params.size());
    std::vector<const char*> values(params.size(), nullptr);
    for (size_t i = 0; i < params.size(); ++i) {
        if (params[i].Type == SqlValue::Kind::Integer) {
            numbers[i] = std::to_string(params[i].Number);
            values[i] = numbers[i].c_str();
        } else if (params[i].Type == SqlValue::Kind::Text) {
            values[i] = params[i].Chars.c_str();
        }
    }
    std::unique_ptr<PGresult, void (*)(PGresult*)> answer(
        PQexecParams(Conn, sql.c_str(), static_cast<int>(params.size()), nullptr, values.data(), nullptr, nullptr, 0),
        PQclear);
    const ExecStatusType status = answer ? PQresultStatus(answer.get()) : PGRES_FATAL_ERROR;
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
        std::string what = answer ? PQresultErrorMessage(answer.get()) : "no answer";
        while (!what.empty() && (what.back() == '\n' || what.back() == ' ')) what.pop_back();
        if (Conn != nullptr && PQstatus(Conn) != CONNECTION_OK) Fail("statement");
        // A failed statement inside a transaction leaves it aborted: end it here, so that the
        // connection takes the next one.
        PQclear(PQexec(Conn, "ROLLBACK"));
        throw StorageError("statement: " + what);
    }
    SqlResult result;
    const int rows = PQntuples(answer.get());
    const int columns = PQnfields(answer.get());
    for (int r = 0; r < rows; ++r) {
        SqlRow row;
        for (int c = 0; c < columns; ++c) {
            if (PQgetisnull(answer.get(), r, c))
                row.emplace_back();
            else
                row.emplace_back(std::string(PQgetvalue(answer.get(), r, c),
                                             static_cast<size_t>(PQgetlength(answer.get(), r, c))));
        }
        result.Rows.push_back(std::move(row));
    }
    const char* changed = PQcmdTuples(answer.get());
    result.Changed = (changed != nullptr && *changed != '\0') ? std::stoll(changed) : 0;
    return result;
}

void PostgresConnection::RunScript(const std::string& sql)
{
    Open();
    std::unique_ptr<PGresult, void (*)(PGresult*)> answer(PQexec(Conn, sql.c_str()), PQclear);
    if (!answer || PQresultStatus(answer.get()) != PGRES_COMMAND_OK) Fail("migration");
}
