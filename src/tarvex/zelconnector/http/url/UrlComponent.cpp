/*
 * Percent-encodes text for use as one URL path segment or one query value. Unreserved characters
 * pass through, existing %XX escapes are kept, and every other byte becomes an upper-case %XX
 * escape.
 */
#include "tarvex/zelconnector/http/url/UrlComponent.h"

namespace tarvex {
namespace zelconnector {
namespace http {

namespace {

bool isUnreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
}

void appendEscaped(std::string& out, unsigned char c) {
    // The high and low four bits index the digit table, so a space (0x20) becomes "%20".
    static const char HEX[] = "0123456789ABCDEF";
    out += '%';
    out += HEX[c >> 4];
    out += HEX[c & 0x0F];
}

bool isHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }

// A "%" followed by two hexadecimal digits: text the caller encoded already.
bool escapeAt(const std::string& text, size_t i) {
    // Both hex digits must lie inside the text: a trailing "%4" is not an escape, so it is encoded
    // as "%254".
    return text[i] == '%' && i + 2 < text.size() && isHexDigit(text[i + 1]) && isHexDigit(text[i + 2]);
}

std::string encode(const std::string& text, bool escapeDots) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        if ((isUnreserved(c) && !(escapeDots && c == '.')) || escapeAt(text, i)) {
            out += text[i];
        } else {
            appendEscaped(out, c);
        }
    }
    return out;
}

}  // namespace

std::string UrlComponent::pathSegment(const std::string& text) {
    // A segment of dots only, such as "." or "..", would read as a relative step, so its dots are
    // escaped and ".." becomes "%2E%2E". A segment like "a.b" keeps its dot.
    bool onlyDots = !text.empty() && text.find_first_not_of('.') == std::string::npos;
    return encode(text, onlyDots);
}

std::string UrlComponent::queryValue(const std::string& text) { return encode(text, false); }

}  // namespace http
}  // namespace zelconnector
}  // namespace tarvex
