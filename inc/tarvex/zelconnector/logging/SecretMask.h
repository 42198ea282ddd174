#ifndef TARVEX_ZELCONNECTOR_SECRETMASK_H
#define TARVEX_ZELCONNECTOR_SECRETMASK_H

#include <cstddef>
#include <string>
#include <vector>

namespace tarvex {
namespace zelconnector {

// Hides credentials in texts that go to the log or travel inside error records.
// Works on raw text, so it handles JSON, JSON escaped inside a JSON string (a
// response body inside an envelope), form and query encoding and header lines.
class SecretMask {
public:
    static const char* const MASK;
    static constexpr std::size_t MIN_SECRET_LENGTH = 6;

    // Replaces the value of every credential member ("access_token",
    // "refresh_token", "id_token", "client_secret", "client_id", their camelCase forms,
    // "Authorization" and "Proxy-Authorization", names compared without case)
    // by MASK. JSON literals (null, true, false, numbers, objects) are left.
    static std::string mask(const std::string& text);

    // The credential values that mask() would hide in `text` (with form values
    // also decoded, and a header credential also without its scheme), longest
    // first: what a request sent, to be hidden wherever a reply quotes it.
    static std::vector<std::string> secretsIn(const std::string& text);

    // mask(text), then every occurrence of a `known` secret hidden as well.
    static std::string maskAll(const std::string& text, const std::vector<std::string>& known);

    // Replaces every occurrence of each known secret by MASK; secrets shorter
    // than MIN_SECRET_LENGTH are ignored, since masking them would destroy the
    // text without protecting anything.
    static std::string maskValues(const std::string& text, const std::vector<std::string>& secrets);
};

}  // namespace zelconnector
}  // namespace tarvex

#endif
