/*
 * Keeps one connection for listening and turns its notifications into Queued, Nothing or Deaf.
 * Wait does the work on the caller's thread: without a connection it makes one through Listen,
 * otherwise it polls the socket. Drop leaves Conn null after a failure, so that a later Wait
 * connects anew.
 */
#include "PostgresListener.h"

#include <libpq-fe.h>
#include <poll.h>

#include <memory>

#include "PostgresConnection.h"

namespace {

// How often a lost listening connection is made anew.
constexpr std::chrono::seconds Retry{1};

} // namespace

PostgresListener::PostgresListener(std::string conninfo) : Conninfo(std::move(conninfo)) {}

PostgresListener::~PostgresListener() { Drop(); }

void PostgresListener::Drop()
{
    if (Conn != nullptr) PQfinish(Conn);
    Conn = nullptr;
}

bool PostgresListener::Listen()
{
    Conn = ConnectPostgres(Conninfo);
    if (Conn == nullptr || PQstatus(Conn) != CONNECTION_OK) {
        Drop();
        return false;
    }
    PQsetNoticeProcessor(Conn, [](void*, const char*) {}, nullptr);
    std::unique_ptr<PGresult, void (*)(PGresult*)> answer(PQexec(Conn, "LISTEN morvik_outbox"), PQclear);
    if (!answer || PQresultStatus(answer.get()) != PGRES_COMMAND_OK) {
        Drop();
        return false;
    }
    return true;
}

RowListener::Heard PostgresListener::Wait(int ms)
{
    if (Conn == nullptr) {
        const auto now = std::chrono::steady_clock::now();
        if (now < NextTry) return Heard::Deaf;
        // Set before the attempt, so that a server that is away is tried at most once a second;
        // calls in between return Deaf at once.
        NextTry = now + Retry;
        // What was queued while nobody listened is looked for once.
        return Listen() ? Heard::Queued : Heard::Deaf;
    }
    pollfd socket{PQsocket(Conn), POLLIN, 0};
    const int ready = poll(&socket, 1, ms);
    if (ready < 0) return Heard::Nothing; // a signal: the caller waits again
    if (ready > 0 && (PQconsumeInput(Conn) == 0 || PQstatus(Conn) != CONNECTION_OK)) {
        Drop();
        return Heard::Deaf;
    }
    bool queued = false;
    // Takes every notice libpq holds: three inserts heard together give one Queued.
    while (PGnotify* notice = PQnotifies(Conn)) {
        queued = true;
        PQfreemem(notice);
    }
    return queued ? Heard::Queued : Heard::Nothing;
}
