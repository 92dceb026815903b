#pragma once

// A non-recursive lock: a critical section on Windows, a mutex elsewhere. The platform
// object lives in an opaque, suitably aligned area so that this header stays free of
// <windows.h> and <pthread.h>.
class Lock {
public:
    Lock();
    virtual ~Lock();
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

    void Enter();
    // Takes the lock only if it is free at once; true when taken.
    bool TryEnter();
    void Leave();

private:
    alignas(16) unsigned char State[64];
};

// Holds a Lock for one scope.
class LockHolder {
public:
    explicit LockHolder(Lock& lock) : Held(lock) { Held.Enter(); }
    ~LockHolder() { Held.Leave(); }
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;

private:
    Lock& Held;
};
