/*
 * Converts a string-to-string map to and from the application/x-www-form-urlencoded text form.
 * Encoding joins the escaped pairs with '&', and decoding splits on '&' and the first '=' and
 * unescapes each part into the same map. urlEncode and urlDecode are the two halves of the
 * escaping, using '+' for space and lowercase %XX for other reserved bytes.
 */
#include "tarvex/zelconnector/http/body/FormUrlEncodedBody.h"

#include <cstdlib>
#include <utility>

namespace tarvex {
namespace zelconnector {
namespace http {
namespace body {

namespace {

bool isUnreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
           c == '.' || c == '~';
}

}  // namespace

FormUrlEncodedBody::FormUrlEncodedBody(std::map<std::string, std::string> data) : data_(std::move(data)) {}

// Pairs come out in the map's key order. For example, {"a b": "x&y"} gives "a+b=x%26y". An empty
// map writes nothing and returns false.
bool FormUrlEncodedBody::encode(std::ostringstream& out) const {
    std::string text;
    for (const auto& field : data_) {
        if (!text.empty()) text += '&';
        text += urlEncode(field.first);
        text += '=';
        text += urlEncode(field.second);
    }
    out << text;
    return !data_.empty();
}

// Reads the stream's whole buffer through str(), whatever its read position. Fields are merged
// into the existing map, so a repeated key keeps its last value, and a field without '=' maps to
// "".
bool FormUrlEncodedBody::decode(std::istringstream& in) {
    const std::string text = in.str();
    if (text.empty()) {
        return false;
    }
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('&', pos);
        if (end == std::string::npos) end = text.size();
        const std::string field = text.substr(pos, end - pos);
        const size_t eq = field.find('=');
        if (eq == std::string::npos) {
            data_[urlDecode(field)] = "";
        } else {
            data_[urlDecode(field.substr(0, eq))] = urlDecode(field.substr(eq + 1));
        }
        // Skipping the '&' ends the loop on a trailing '&' without adding an empty field.
        pos = end + 1;
    }
    return true;
}

std::string FormUrlEncodedBody::getContentType() const { return "application/x-www-form-urlencoded"; }

std::string FormUrlEncodedBody::urlEncode(const std::string& text) const {
    // Indexed by a nibble from 0 to 15, so the terminating null is never read.
    static const char hex[] = "0123456789abcdef";
    std::string out;
    // Three bytes per input byte is the worst case, when every byte becomes %XX.
    out.reserve(text.size() * 3);
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (isUnreserved(c)) {
            out += ch;
        } else if (c == ' ') {
            out += '+';
        } else {
            out += '%';
            // High nibble first, so '/' (0x2f) becomes "%2f".
            out += hex[c >> 4];
            out += hex[c & 0x0f];
        }
    }
    return out;
}

std::string FormUrlEncodedBody::urlDecode(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '+') {
            out += ' ';
        } else if (c == '%') {
            // Needs two characters after the '%'. For "%41" at i=0 the size is 3 and 3 - 0 > 2, so
            // it gives 'A'.
            if (text.size() - i > 2) {
                // Two characters follow: read them as strtol does with base 16
                // (so "%4z" gives 0x04 and "%zz" gives 0x00).
                const char digits[3] = {text[i + 1], text[i + 2], '\0'};
                const long value = std::strtol(digits, nullptr, 16);
                // Any byte value, including zero, can be produced and is kept in the string.
                out += static_cast<char>(static_cast<unsigned char>(value & 0xff));
                i += 2;
            }
            // A "%" near the end is dropped; what follows is copied as it is.
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace body
}  // namespace http
}  // namespace zelconnector
}  // namespace tarvex
