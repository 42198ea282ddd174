#ifndef TARVEX_ZELCONNECTOR_TOKENCHARACTERS_H
#define TARVEX_ZELCONNECTOR_TOKENCHARACTERS_H

#include <cstddef>
#include <string>

namespace tarvex {
namespace zelconnector {

// The characters a bearer credential may hold (the b64token of RFC 6750):
// letters, digits and "-._~+/=". A token from the token service with anything
// else, a line break above all, could add header lines to every request.
class TokenCharacters {
public:
    // True when every character is allowed; an empty text is, too (a missing
    // token is reported on its own).
    static bool valid(const std::string& token);

    // The same for a token read from the token file: the same token comes
    // with every call until it is refreshed, so the last few tokens found
    // valid are remembered and a token seen before is not checked again.
    static bool validStored(const std::string& token);

    // How many valid tokens are remembered: a terminal serves a handful of
    // merchants.
    static constexpr std::size_t REMEMBERED = 4;
};

}  // namespace zelconnector
}  // namespace tarvex

#endif
