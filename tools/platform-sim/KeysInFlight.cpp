/*
 * A claim inserts its key into the shared set under the set's mutex and erases it on end() or
 * destruction; empty keys skip the set.
 */
#include "KeysInFlight.h"

#include <utility>

namespace zelsim {

KeysInFlight::Claim::Claim(KeysInFlight& keys, std::string key) : keys_(keys), key_(std::move(key)), held_(true) {
    if (key_.empty()) return;
    std::lock_guard<std::mutex> lock(keys_.mutex_);
    held_ = keys_.keys_.insert(key_).second;
}

KeysInFlight::Claim::~Claim() { end(); }

void KeysInFlight::Claim::end() {
    // A claim that found the key already taken never erases it, so it cannot free the other
    // request's key.
    if (key_.empty() || !held_) return;
    std::lock_guard<std::mutex> lock(keys_.mutex_);
    keys_.keys_.erase(key_);
    // Clearing the key makes a later end() or the destructor a no-op.
    key_.clear();
}

}  // namespace zelsim
