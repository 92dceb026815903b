#pragma once

// One pointer per thread, in a slot of the system's thread-local storage that this object
// takes when built and gives back when destroyed. Each thread reads its own value (null
// until it sets one). The library uses it instead of a thread_local variable: on Windows the
// runtime's emulation of those keeps a record for every thread that touched one, which
// outlives the library when it is freed. Without a slot (the system had none left) every
// read gives null and a write does nothing.
class ThreadSlot {
public:
    ThreadSlot();
    ~ThreadSlot();
    ThreadSlot(const ThreadSlot&) = delete;
    ThreadSlot& operator=(const ThreadSlot&) = delete;

    void* Get() const;
    void Set(void* value);

private:
    unsigned long Index;
    bool Valid;
};
