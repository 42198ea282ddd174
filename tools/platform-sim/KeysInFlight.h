// The idempotency keys of the creations being handled: a request that repeats one of
// them before the first has been answered gets 409, as payment platforms answer it.
#pragma once

#include <mutex>
#include <set>
#include <string>

namespace zelsim {

class KeysInFlight {
public:
    // Marks `key` as being handled while it lives; an empty key claims nothing.
    class Claim {
    public:
        Claim(KeysInFlight& keys, std::string key);
        ~Claim();
        Claim(const Claim&) = delete;
        Claim& operator=(const Claim&) = delete;

        // Frees the key now rather than at the end of the claim's life.
        void end();
        // False when the key was being handled already.
        bool held() const { return held_; }

    private:
        KeysInFlight& keys_;
        std::string key_;
        bool held_;
    };

private:
    std::mutex mutex_;
    std::set<std::string> keys_;
};

}  // namespace zelsim
