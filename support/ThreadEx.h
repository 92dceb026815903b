#pragma once

#include <atomic>
#include <cstdint>
#include <string>

// Base class of an object that owns one named worker thread running ThreadFun.
class ThreadEx {
public:
    ThreadEx();
    virtual ~ThreadEx();
    ThreadEx(const ThreadEx&) = delete;
    ThreadEx& operator=(const ThreadEx&) = delete;

    virtual int32_t ThreadFun(void* param) = 0;

    bool Start(const char* name, void* param);
    bool Stop();
    bool SetExitFlag();
    bool SetDataFlag();
};
