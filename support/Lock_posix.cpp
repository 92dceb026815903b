/*
 * Keeps a default pthread mutex inside each Lock's own State bytes, initialised in place and, with
 * copying deleted, never relocated.
 */
#include "support/Lock.h"

#include <pthread.h>

static_assert(sizeof(pthread_mutex_t) <= 64, "pthread_mutex_t must fit the opaque area");

static pthread_mutex_t* Mutex(unsigned char* state)
{
    return reinterpret_cast<pthread_mutex_t*>(state);
}

Lock::Lock() { pthread_mutex_init(Mutex(State), nullptr); }
Lock::~Lock() { pthread_mutex_destroy(Mutex(State)); }
void Lock::Enter() { pthread_mutex_lock(Mutex(State)); }
// Nonzero results, such as EBUSY while held, give false.
bool Lock::TryEnter() { return pthread_mutex_trylock(Mutex(State)) == 0; }
void Lock::Leave() { pthread_mutex_unlock(Mutex(State)); }
