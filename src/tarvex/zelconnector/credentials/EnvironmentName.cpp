/*
 * Validates an environment name as dot-separated labels of lowercase letters, digits and hyphens,
 * each 1 to 63 characters long. checked throws a RecordFailure with an explanatory record when the
 * name is invalid.
 */
#include "tarvex/zelconnector/credentials/EnvironmentName.h"

#include "tarvex/zelconnector/call/RecordFailure.h"
#include "tarvex/zelconnector/exception/Exception.h"
#include "zel_connector.h"

#include <stdexcept>

namespace tarvex {
namespace zelconnector {

namespace {

constexpr size_t MAX_LABEL_LENGTH = 63;

bool isLabelChar(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'; }

}  // namespace

const char* const EnvironmentName::SETTING = "zelEnvironment";

bool EnvironmentName::isValid(const std::string& name) {
    // label counts the characters of the current label. "a..b" fails at the second dot, "a." fails
    // at the end, "" fails, and any uppercase letter fails.
    size_t label = 0;
    for (char c : name) {
        if (c == '.') {
            if (label == 0) return false;
            label = 0;
        } else if (!isLabelChar(c) || ++label > MAX_LABEL_LENGTH) {
            return false;
        }
    }
    return label > 0;
}

const std::string& EnvironmentName::checked(const std::string& name) {
    if (!isValid(name)) {
        const std::string message = std::string(SETTING) +
                                    " is not a valid environment name: expected DNS labels of a-z, 0-9 and \"-\", "
                                    "1 to 63 characters each, separated by dots";
        throw RecordFailure(exception::Exception(message, EC_EXCEPTION));
    }
    // Returns the argument itself, so the reference lives only as long as the caller's string.
    return name;
}

}  // namespace zelconnector
}  // namespace tarvex
