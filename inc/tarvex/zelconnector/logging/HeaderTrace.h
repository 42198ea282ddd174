#ifndef TARVEX_ZELCONNECTOR_LOGGING_HEADERTRACE_H
#define TARVEX_ZELCONNECTOR_LOGGING_HEADERTRACE_H

#include <string>

namespace tarvex {
namespace zelconnector {

// The header lines of an exchange as a trace shows them. Only the values of
// the header names in an allow-list are kept; every other value becomes
// SecretMask::MASK, so a header the library does not know (a proxy's, a
// session cookie) cannot carry a credential into the log. Lines without a
// name (the status line) stay as they are. The record itself is then masked
// once more for credentials quoted anywhere, as every record is (LogRecord).
class HeaderTrace {
public:
    static std::string shown(const std::string& lines);

    // Names compared without case.
    static bool allowed(const std::string& name);
};

}  // namespace zelconnector
}  // namespace tarvex

#endif
