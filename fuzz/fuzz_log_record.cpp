// Log records: whatever a record's text holds, a known credential in it never
// reaches the log, and no record is longer than the bound.
//
// Input: one byte with the length of a credential, the credential, then the
// record's text; the credential is also placed in the middle of the text.
#include "FuzzSupport.h"
#include "tarvex/zelconnector/credentials/SecretRegistry.h"
#include "tarvex/zelconnector/logging/LogRecord.h"
#include "tarvex/zelconnector/logging/Logging.h"
#include "tarvex/zelconnector/logging/SecretMask.h"

#include <cstddef>
#include <cstdint>
#include <string>

using tarvex::zelconnector::LogRecord;
using tarvex::zelconnector::SecretMask;
using tarvex::zelconnector::SecretRegistry;

ZEL_FUZZ_INIT

namespace {

// The record without the marker the cut adds.
std::string shownText(const std::string& shown, std::size_t fullLength) {
    if (fullLength <= LogRecord::MAX_MESSAGE_BYTES) return shown;
    const std::string marker = " [... cut, " + std::to_string(fullLength) + " bytes in all]";
    zelfuzz::check(
        shown.size() >= marker.size() && shown.compare(shown.size() - marker.size(), marker.size(), marker) == 0,
        "a cut record ends with the marker", shown);
    return shown.substr(0, shown.size() - marker.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::size_t secretLength = std::min<std::size_t>(data[0], size - 1);
    const std::string secret(reinterpret_cast<const char*>(data) + 1, secretLength);
    const std::string rest(reinterpret_cast<const char*>(data) + 1 + secretLength, size - 1 - secretLength);
    const std::string text = rest.substr(0, rest.size() / 2) + secret + rest.substr(rest.size() / 2);

    SecretRegistry::clear();
    SecretRegistry::add(secret);
    const std::string shown = LogRecord::shown(text);
    zelfuzz::check(shown.size() <= LogRecord::MAX_MESSAGE_BYTES, "a record is bounded", text);

    // Masking only puts the mask in place of what it hides, so a credential
    // without the mask's character can only be shown if it was missed.
    const bool hidden = secret.size() >= SecretMask::MIN_SECRET_LENGTH &&
                        secret.size() <= SecretRegistry::MAX_SECRET_LENGTH && secret.find('*') == std::string::npos;
    if (hidden) {
        zelfuzz::check(shownText(shown, text.size()).find(secret) == std::string::npos,
                       "a known credential is never shown", "credential: " + secret + "\ntext: " + text);
    }

    // The record as the library writes it (formatted, then to /dev/null).
    ZEL_LOG(ZEL_LOG_TRACE, "fuzzed %s", text.c_str());
    SecretRegistry::clear();
    return 0;
}
