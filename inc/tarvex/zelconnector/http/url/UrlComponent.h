#ifndef TARVEX_ZELCONNECTOR_HTTP_URLCOMPONENT_H
#define TARVEX_ZELCONNECTOR_HTTP_URLCOMPONENT_H

#include <string>

namespace tarvex {
namespace zelconnector {
namespace http {

// Percent-encoding of caller-supplied text placed into a URL, so that it stays
// one path segment or one query value whatever it holds. Unreserved
// characters (letters, digits, "-", ".", "_", "~") are kept, so a UUID or a
// plain word is unchanged, and so is a valid escape ("%" and two hexadecimal
// digits), so text the caller encoded already is not encoded twice; every
// other byte, a "%" that starts no escape among them, becomes "%XX".
class UrlComponent {
public:
    // One path segment: "/" and "?" are encoded, and a segment made only of
    // dots has them encoded too, so "." and ".." cannot climb the path.
    static std::string pathSegment(const std::string& text);
    // One query value: "&", "=", "+" and "#" are encoded.
    static std::string queryValue(const std::string& text);
};

}  // namespace http
}  // namespace zelconnector
}  // namespace tarvex

#endif
