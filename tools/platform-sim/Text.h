// Small text helpers of the simulator: Base64 forms, UTF-8 check, identifiers, time stamps.
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace zelsim {
namespace text {

std::string base64Encode(const std::string& bytes);
// Returns false when the text is not valid Base64.
bool base64Decode(const std::string& text, std::string& bytes);
std::string base64UrlEncode(const std::string& bytes);
bool base64UrlDecode(const std::string& text, std::string& bytes);

bool isValidUtf8(const std::string& bytes);

// A random version-4 UUID in lower-case hexadecimal.
std::string randomUuid();
// Lower-case hexadecimal of `count` random bytes.
std::string randomHex(std::size_t count);

int64_t nowSeconds();
int64_t nowMillis();
// RFC 3339 UTC text of a time in seconds since the epoch.
std::string isoTime(int64_t seconds);
// "Sun, 13 Dec 2026 09:30:00 GMT", the form of the Date header.
std::string httpDate(int64_t seconds);

// Decodes "application/x-www-form-urlencoded" text (also a query string): "+" is a blank,
// "%XY" a byte; a field without "=" has an empty value.
std::multimap<std::string, std::string> parseForm(const std::string& body);

bool startsWith(const std::string& text, const std::string& prefix);
std::string toLower(std::string text);
// Parses a whole decimal integer; false for anything else.
bool parseInt(const std::string& text, long long& value);

}  // namespace text
}  // namespace zelsim
