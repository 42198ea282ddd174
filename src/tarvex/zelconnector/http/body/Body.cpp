/*
 * Gives bodies a default text conversion: encoding and decoding fail and the content type is
 * empty. The string helpers pass text through an in-memory stream into decode, and collect what
 * encode writes.
 */
#include "tarvex/zelconnector/http/body/Body.h"

namespace tarvex {
namespace zelconnector {
namespace http {
namespace body {

bool Body::encode(std::ostringstream& /*out*/) const { return false; }

bool Body::decode(std::istringstream& /*in*/) { return false; }

std::string Body::getContentType() const { return ""; }

// The success flag from decodeText is dropped, so a body that fails to parse is not reported here.
void Body::initFromStdString(const std::string& text) { decodeText(text); }

bool Body::decodeText(const std::string& text) {
    std::istringstream in(text);
    return decode(in);
}

// A null pointer is decoded as the empty string, not dereferenced.
void Body::initFromString(const char* text) { initFromStdString(text != nullptr ? std::string(text) : std::string()); }

// Whatever encode wrote is returned even when it reports failure.
std::string Body::toStdString() const {
    std::ostringstream out;
    encode(out);
    return out.str();
}

}  // namespace body
}  // namespace http
}  // namespace zelconnector
}  // namespace tarvex
