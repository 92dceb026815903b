/*
 * Keeps the per-thread pointer under a pthread key, with Valid recording whether one was obtained.
 */
#include "support/ThreadSlot.h"

#include <pthread.h>

static_assert(sizeof(pthread_key_t) <= sizeof(unsigned long), "a key must fit the index");

ThreadSlot::ThreadSlot() : Index(0), Valid(false)
{
    pthread_key_t key;
    // No destructor is registered, so a thread's exit leaves the object it pointed to alone. Zero
    // can be a real key, hence the separate Valid.
    if (pthread_key_create(&key, nullptr) == 0) {
        Index = static_cast<unsigned long>(key);
        Valid = true;
    }
}

ThreadSlot::~ThreadSlot()
{
    if (Valid)
        pthread_key_delete(static_cast<pthread_key_t>(Index));
}

void* ThreadSlot::Get() const { return Valid ? pthread_getspecific(static_cast<pthread_key_t>(Index)) : nullptr; }

void ThreadSlot::Set(void* value)
{
    if (Valid)
        pthread_setspecific(static_cast<pthread_key_t>(Index), value);
}
