#ifndef ZELPLATFORM_FORK_LOCKS_H
#define ZELPLATFORM_FORK_LOCKS_H

#include <mutex>

namespace zelplatform {

// The platform's locks, held across fork() so that a child finds each free
// and what it guards whole. Taken in this order (the order they nest: the
// profiles and the links log under their locks), after the locks of the
// libraries built on this one, whose handlers register later and so run first.
enum class ForkLock {
    Profiles,
    Links,
    Logger,
    Count
};

std::mutex& forkLock(ForkLock which);

}  // namespace zelplatform

#endif
