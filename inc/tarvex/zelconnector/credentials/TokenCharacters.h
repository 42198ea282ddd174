#ifndef TARVEX_ZELCONNECTOR_TOKENCHARACTERS_H
#define TARVEX_ZELCONNECTOR_TOKENCHARACTERS_H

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
};

}  // namespace zelconnector
}  // namespace tarvex

#endif
