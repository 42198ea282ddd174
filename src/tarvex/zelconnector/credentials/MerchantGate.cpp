#include "tarvex/zelconnector/credentials/MerchantGate.h"

#include <pthread.h>

#include <condition_variable>
#include <mutex>
#include <new>
#include <set>
#include <utility>

namespace tarvex {
namespace zelconnector {

namespace {

struct Gates {
    std::mutex lock;
    std::condition_variable freed;
    std::set<std::string> busy;
};

Gates& gates();

void prepare() { gates().lock.lock(); }

void parent() { gates().lock.unlock(); }

// Only the forking thread exists here. The threads that held gates or waited
// on `freed` are gone: every gate opens, and the condition variable starts
// anew (its old state counts waiters that will never wake).
void child() {
    Gates& g = gates();
    g.busy.clear();
    new (&g.freed) std::condition_variable();
    g.lock.unlock();
}

Gates& gates() {
    // Never destroyed: a call on another thread may still be running while
    // the process exits.
    static Gates* const instance = [] {
        auto* made = new Gates();
        ::pthread_atfork(prepare, parent, child);
        return made;
    }();
    return *instance;
}

}  // namespace

MerchantGate::MerchantGate(std::string key, Clock::time_point deadline) : key_(std::move(key)), entered_(false) {
    Gates& g = gates();
    std::unique_lock<std::mutex> guard(g.lock);
    entered_ = g.freed.wait_until(guard, deadline, [&] { return g.busy.count(key_) == 0; });
    if (entered_) g.busy.insert(key_);
}

MerchantGate::~MerchantGate() {
    if (!entered_) return;
    Gates& g = gates();
    {
        const std::lock_guard<std::mutex> guard(g.lock);
        g.busy.erase(key_);
    }
    g.freed.notify_all();
}

}  // namespace zelconnector
}  // namespace tarvex
