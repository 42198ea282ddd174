/*
 * Prepares raw HTTP header lines for a trace. Headers on a fixed allow list, matched without
 * regard to case, keep their values. Every other header keeps its name and colon, but its value is
 * replaced by SecretMask::MASK. Lines without a colon, such as a status line, pass unchanged.
 */
#include "tarvex/zelconnector/logging/HeaderTrace.h"

#include "tarvex/zelconnector/logging/SecretMask.h"

#include <strings.h>

#include <iterator>

namespace tarvex {
namespace zelconnector {

namespace {

// What a trace needs to follow an exchange: media types, lengths, the
// connection's fate, dates, retry hints, the receipt's location and the
// idempotency key (an identifier, not a credential).
const char* const ALLOWED[] = {
    "Accept",
    "Accept-Encoding",
    "Cache-Control",
    "Connection",
    "Content-Disposition",
    "Content-Encoding",
    "Content-Length",
    "Content-Type",
    "Date",
    "Expect",
    "Host",
    "Keep-Alive",
    "Location",
    "Retry-After",
    "Server",
    "Transfer-Encoding",
    "User-Agent",
    "Vary",
    "X-ZEL-Idempotency-Key",
};

}  // namespace

bool HeaderTrace::allowed(const std::string& name) {
    for (const char* allowed : ALLOWED) {
        if (strcasecmp(name.c_str(), allowed) == 0) return true;
    }
    return false;
}

std::string HeaderTrace::shown(const std::string& lines) {
    std::string out;
    out.reserve(lines.size());
    std::string::size_type start = 0;
    while (start < lines.size()) {
        std::string::size_type end = lines.find('\n', start);
        // end points past the newline, so each line keeps its own terminator; a last line without
        // one runs to the end of the text.
        end = end == std::string::npos ? lines.size() : end + 1;
        const std::string line = lines.substr(start, end - start);
        const std::string::size_type colon = line.find(':');
        // The name is everything before the first colon, untrimmed.
        if (colon == std::string::npos || allowed(line.substr(0, colon))) {
            out += line;
        } else {
            std::string::size_type lineEnd = line.size();
            while (lineEnd > colon + 1 && (line[lineEnd - 1] == '\n' || line[lineEnd - 1] == '\r')) --lineEnd;
            out.append(line, 0, colon + 1)
                .append(" ")
                .append(SecretMask::MASK)
                .append(line, lineEnd, std::string::npos);
        }
        start = end;
    }
    return out;
}

}  // namespace zelconnector
}  // namespace tarvex
