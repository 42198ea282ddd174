#include "tarvex/zelconnector/credentials/LockDescriptors.h"

#include "tarvex/zelconnector/files/OwnedPath.h"

#include <pthread.h>
#include <unistd.h>

#include <mutex>
#include <set>

namespace tarvex {
namespace zelconnector {

namespace {

struct Registry {
    std::mutex lock;
    std::set<int> descriptors;
};

Registry& registry();

// Held across fork(), so that the child finds the set whole.
void prepare() { registry().lock.lock(); }

void parent() { registry().lock.unlock(); }

// Only the forking thread exists here; it holds the registry's lock.
void child() {
    Registry& r = registry();
    for (int fd : r.descriptors) ::close(fd);
    r.descriptors.clear();
    r.lock.unlock();
}

Registry& registry() {
    // Never destroyed: a call on another thread may still be running while
    // the process exits.
    static Registry* const instance = [] {
        auto* made = new Registry();
        ::pthread_atfork(prepare, parent, child);
        return made;
    }();
    return *instance;
}

}  // namespace

int LockDescriptors::open(const std::string& path, int flags, mode_t mode) {
    Registry& r = registry();
    const std::lock_guard<std::mutex> guard(r.lock);
    const int fd = OwnedPath::open(path, flags, mode);
    if (fd >= 0) r.descriptors.insert(fd);
    return fd;
}

void LockDescriptors::close(int fd) {
    Registry& r = registry();
    const std::lock_guard<std::mutex> guard(r.lock);
    r.descriptors.erase(fd);
    ::close(fd);
}

}  // namespace zelconnector
}  // namespace tarvex
