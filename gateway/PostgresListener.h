#pragma once

#include <chrono>
#include <string>

#include "RowListener.h"

struct pg_conn;

// A connection of its own that LISTENs to the channel the outbox's INSERT trigger notifies,
// and waits on its socket: a new row is known as it is committed, without a statement.
class PostgresListener : public RowListener {
public:
    explicit PostgresListener(std::string conninfo);
    ~PostgresListener() override;
    PostgresListener(const PostgresListener&) = delete;
    PostgresListener& operator=(const PostgresListener&) = delete;

    Heard Wait(int ms) override;

private:
    bool Listen();
    void Drop();

    std::string Conninfo;
    pg_conn* Conn = nullptr;
    std::chrono::steady_clock::time_point NextTry{};
};
