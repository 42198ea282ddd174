// The claims of an access token: the token text comes from the platform, so
// any text must either be refused as "Invalid JWT format" or decode.
#include "FuzzSupport.h"
#include "tarvex/zelconnector/AccessToken.h"

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

using tarvex::zelconnector::AccessToken;

ZEL_FUZZ_INIT

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    AccessToken token;
    try {
        token.decodeJWT(text);
    } catch (const std::invalid_argument&) {
        zelfuzz::check(text.find('.') == std::string::npos || text.find('.', text.find('.') + 1) == std::string::npos,
                       "only a token without two dots is refused", text);
    }
    (void)token.toStdString();

    // The decoder pieces on their own, with the same text as payload.
    const std::string padded = token.base64UrlToBase64(text);
    zelfuzz::check(padded.size() % 4 == 0 && padded.size() - text.size() < 4, "padding to a multiple of four", text);
    const std::string decoded = token.base64Decode(padded);
    zelfuzz::check(decoded.size() <= padded.size(), "decoding never grows the text", text);
    std::vector<unsigned char> block(size + 1, 0xAA);
    const int count = token.evpDecodeBlock(block.data(), data, static_cast<int>(size));
    zelfuzz::check(count >= 0 && static_cast<size_t>(count) <= size, "the block count is within the input", text);
    return 0;
}
