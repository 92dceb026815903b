#pragma once

// Tells of rows queued by anyone, as they are committed, where the database can.
class RowListener {
public:
    enum class Heard {
        Nothing, // within the wait
        Queued,  // a row was queued, or may have been (the listening was just made anew)
        Deaf,    // not listening now (the database is away): look at the queue instead
    };
    virtual ~RowListener() = default;
    // Waits at most `ms` for a row; returns at once when deaf.
    virtual Heard Wait(int ms) = 0;
};
