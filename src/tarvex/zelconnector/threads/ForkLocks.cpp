#include "tarvex/zelconnector/threads/ForkLocks.h"

#include <pthread.h>

#include <atomic>

namespace tarvex {
namespace zelconnector {

namespace {

// Constant-initialised and never destroyed in effect (std::mutex has nothing
// to undo): usable from the first static constructor to the last exit handler.
std::mutex table[ForkLocks::KINDS][ForkLocks::STRIPES];
std::atomic<unsigned> nextStripes[ForkLocks::KINDS];
std::atomic<unsigned> forkCount{0};

void takeAll() {
    for (auto& kind : table) {
        for (std::mutex& lock : kind) lock.lock();
    }
}

void releaseAll() {
    for (auto& kind : table) {
        for (std::mutex& lock : kind) lock.unlock();
    }
}

void releaseAllInChild() {
    forkCount.fetch_add(1, std::memory_order_relaxed);
    releaseAll();
}

// Registered while the library loads, after the platform library's handlers
// (which load first): fork() runs handlers registered later first, so these
// locks are taken before the platform's, in the order they nest.
const int registered = ::pthread_atfork(takeAll, releaseAll, releaseAllInChild);

}  // namespace

std::mutex& ForkLocks::single(Kind kind) { return table[kind][0]; }

int ForkLocks::nextStripe(Kind kind) {
    static_cast<void>(registered);
    return static_cast<int>(nextStripes[kind].fetch_add(1, std::memory_order_relaxed) % STRIPES);
}

unsigned ForkLocks::forks() {
    static_cast<void>(registered);
    return forkCount.load(std::memory_order_relaxed);
}

std::mutex& ForkLocks::stripe(Kind kind, int stripe) { return table[kind][stripe % STRIPES]; }

}  // namespace zelconnector
}  // namespace tarvex
