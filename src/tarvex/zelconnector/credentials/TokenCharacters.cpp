#include "tarvex/zelconnector/credentials/TokenCharacters.h"

#include <array>
#include <cstring>

namespace tarvex {
namespace zelconnector {

namespace {

// Letters, digits and "-._~+/=", by byte value: a token is checked on every call.
const std::array<bool, 256>& allowed() {
    static const std::array<bool, 256> table = [] {
        std::array<bool, 256> t{};
        for (int c = 0; c < 256; ++c) {
            t[static_cast<size_t>(c)] = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                                        (c != 0 && std::strchr("-._~+/=", c) != nullptr);
        }
        return t;
    }();
    return table;
}

}  // namespace

bool TokenCharacters::valid(const std::string& token) {
    const std::array<bool, 256>& table = allowed();
    for (const char c : token) {
        if (!table[static_cast<unsigned char>(c)]) return false;
    }
    return true;
}

}  // namespace zelconnector
}  // namespace tarvex
