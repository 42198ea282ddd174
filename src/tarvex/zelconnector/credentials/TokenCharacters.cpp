/*
 * Checks that a token holds only letters, digits and "-._~+/=", and remembers the tokens most
 * recently accepted. validStored looks in that memory first and scans only on a miss. It updates
 * the memory under the lock ForkLocks::single gives for TOKEN_CHARACTERS. valid does the scan
 * alone and touches no shared state.
 */
#include "tarvex/zelconnector/credentials/TokenCharacters.h"
#include "tarvex/zelconnector/threads/ForkLocks.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <mutex>

namespace tarvex {
namespace zelconnector {

namespace {

// Letters, digits and "-._~+/=", by byte value: a token is checked on every call.
const std::array<bool, 256>& allowed() {
    static const std::array<bool, 256> table = [] {
        std::array<bool, 256> t{};
        for (int c = 0; c < 256; ++c) {
            // The c != 0 test is needed because strchr finds the string's own terminator when
            // asked for 0, which would let NUL bytes through.
            t[static_cast<size_t>(c)] = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                                        (c != 0 && std::strchr("-._~+/=", c) != nullptr);
        }
        return t;
    }();
    return table;
}

// The tokens last found valid, the newest first.
struct Remembered {
    std::mutex& lock = ForkLocks::single(ForkLocks::TOKEN_CHARACTERS);
    // An empty string marks a slot not yet filled and is never matched.
    std::array<std::string, TokenCharacters::REMEMBERED> tokens;
};

Remembered& remembered() {
    static Remembered* const instance = new Remembered();  // used while the process exits too
    return *instance;
}

}  // namespace

// A remembered token is accepted without a scan and keeps its place. A newly valid one goes to the
// front, and the oldest slot is dropped.
bool TokenCharacters::validStored(const std::string& token) {
    Remembered& memory = remembered();
    {
        std::lock_guard<std::mutex> guard(memory.lock);
        for (const std::string& known : memory.tokens) {
            if (!known.empty() && known == token) return true;
        }
    }
    if (!valid(token)) return false;
    std::lock_guard<std::mutex> guard(memory.lock);
    // Shifts every slot one place toward the end, overwriting the last one.
    std::move_backward(memory.tokens.begin(), memory.tokens.end() - 1, memory.tokens.end());
    memory.tokens.front() = token;
    return true;
}

bool TokenCharacters::valid(const std::string& token) {
    const std::array<bool, 256>& table = allowed();
    for (const char c : token) {
        // The cast keeps bytes above 127 from indexing below zero where char is signed. An empty
        // token passes.
        if (!table[static_cast<unsigned char>(c)]) return false;
    }
    return true;
}

}  // namespace zelconnector
}  // namespace tarvex
