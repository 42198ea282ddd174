/*
 * Accepts a token only if each character is an ASCII letter or digit or one of "-._~+/="; an empty
 * token is accepted.
 */
#include "tarvex/zelconnector/TokenCharacters.h"

#include <cstring>

namespace tarvex {
namespace zelconnector {

bool TokenCharacters::valid(const std::string& token) {
    for (char c : token) {
        const bool alphanumeric = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        // A NUL byte is rejected explicitly, because strchr would match the set's terminator.
        if (!alphanumeric && (c == '\0' || std::strchr("-._~+/=", c) == nullptr)) return false;
    }
    return true;
}

}  // namespace zelconnector
}  // namespace tarvex
