#include "fork_locks.h"

#include <pthread.h>

namespace zelplatform {

namespace {

// Constant-initialised: usable from the first static constructor on, and
// never torn down while other threads may still log.
std::mutex locks[static_cast<int>(ForkLock::Count)];

void takeAll() {
    for (std::mutex& lock : locks) lock.lock();
}

void releaseAll() {
    for (std::mutex& lock : locks) lock.unlock();
}

// Registered while the library loads, before any library that uses it.
const int registered = ::pthread_atfork(takeAll, releaseAll, releaseAll);

}  // namespace

std::mutex& forkLock(ForkLock which) {
    static_cast<void>(registered);
    return locks[static_cast<int>(which)];
}

}  // namespace zelplatform
