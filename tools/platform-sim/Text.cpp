/*
 * Implements the simulator's text helpers: Base64 and its URL-safe form on top of OpenSSL's block
 * encoder and decoder, a strict UTF-8 check, random hexadecimal and UUID text from OpenSSL's
 * random generator, UTC time formatting, form-body decoding, and small string and integer helpers.
 * The functions keep no shared state. The URL-safe pair wraps the standard pair, randomUuid builds
 * on randomHex, and the private hexValue and formDecode helpers serve only parseForm.
 */
#include "Text.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <stdexcept>
#include <vector>

namespace zelsim {
namespace text {

std::string base64Encode(const std::string& bytes) {
    // Every 3 input bytes become 4 characters, rounded up, plus one byte for the NUL that
    // EVP_EncodeBlock writes; the resize to the returned count drops it. For 5 bytes,
    // 4*((5+2)/3)+1 = 9 characters are reserved and 8 are kept.
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                  reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    out.resize(static_cast<std::size_t>(n));
    return out;
}

bool base64Decode(const std::string& text, std::string& bytes) {
    // Unpadded text is refused here, so callers holding unpadded text must pad it first, as
    // base64UrlDecode does.
    if (text.size() % 4 != 0) return false;
    if (text.empty()) {
        bytes.clear();
        return true;
    }
    // EVP_DecodeBlock writes 3 bytes for each 4 characters, so this buffer with one spare byte is
    // large enough.
    std::string out(3 * text.size() / 4 + 1, '\0');
    const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                  reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    if (n < 0) return false;
    std::size_t length = static_cast<std::size_t>(n);
    // EVP_DecodeBlock counts the padding as zero bytes.
    if (text[text.size() - 1] == '=') --length;
    // The text has at least 4 characters here, so this index is in range; a block ending in "=="
    // comes back from EVP_DecodeBlock as 3 bytes and is trimmed to 1.
    if (text[text.size() - 2] == '=') --length;
    out.resize(length);
    bytes.swap(out);
    return true;
}

std::string base64UrlEncode(const std::string& bytes) {
    std::string out = base64Encode(bytes);
    while (!out.empty() && out.back() == '=') out.pop_back();
    for (char& c : out) {
        if (c == '+')
            c = '-';
        else if (c == '/')
            c = '_';
    }
    return out;
}

bool base64UrlDecode(const std::string& text, std::string& bytes) {
    std::string standard = text;
    // Standard-alphabet characters and '=' are refused so only the URL form is accepted; padding
    // is then restored to a multiple of 4, e.g. 6 characters get "==" to make 8.
    for (char& c : standard) {
        if (c == '-')
            c = '+';
        else if (c == '_')
            c = '/';
        else if (c == '+' || c == '/' || c == '=')
            return false;
    }
    while (standard.size() % 4 != 0) standard.push_back('=');
    return base64Decode(standard, bytes);
}

bool isValidUtf8(const std::string& bytes) {
    std::size_t i = 0;
    const std::size_t n = bytes.size();
    while (i < n) {
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        // The lead byte's high bits give the number of continuation bytes, and cp starts with the
        // lead byte's payload bits.
        std::size_t extra = 0;
        uint32_t cp = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            extra = 1;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        // The whole sequence must fit inside the string, so a truncated sequence at the end fails.
        if (i + extra >= n) return false;
        for (std::size_t k = 1; k <= extra; ++k) {
            const unsigned char cc = static_cast<unsigned char>(bytes[i + k]);
            if ((cc & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Rejects overlong forms, values above U+10FFFF and the UTF-16 surrogate range; C0 80
        // decodes to 0, below the minimum 0x80 for two bytes, and fails.
        static const uint32_t minimum[] = {0, 0x80, 0x800, 0x10000};
        if (cp < minimum[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += extra + 1;
    }
    return true;
}

std::string randomHex(std::size_t count) {
    std::vector<unsigned char> raw(count);
    // A failing generator throws instead of returning unfilled bytes.
    if (RAND_bytes(raw.data(), static_cast<int>(count)) != 1) {
        throw std::runtime_error("random generator failed");
    }
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(2 * count);
    for (unsigned char b : raw) {
        out.push_back(digits[b >> 4]);
        out.push_back(digits[b & 0x0F]);
    }
    return out;
}

std::string randomUuid() {
    std::string h = randomHex(16);
    // Index 12 is the version digit of the third group, set to 4; index 16 starts the fourth
    // group, where the low two bits of its random digit pick 8, 9, a or b, e.g. 'e' is 14, 14&3 =
    // 2, giving 'a'.
    h[12] = '4';
    static const char variant[] = "89ab";
    h[16] = variant[(h[16] >= 'a' ? h[16] - 'a' + 10 : h[16] - '0') & 3];
    return h.substr(0, 8) + "-" + h.substr(8, 4) + "-" + h.substr(12, 4) + "-" + h.substr(16, 4) + "-" +
           h.substr(20, 12);
}

int64_t nowSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

int64_t nowMillis() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::string isoTime(int64_t seconds) {
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm tm{};
    // gmtime_r converts to UTC into a local struct; strftime's return value gives the text length.
    gmtime_r(&t, &tm);
    char buf[32];
    const std::size_t length = std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return std::string(buf, length);
}

std::string httpDate(int64_t seconds) {
    static const char* const DAYS[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const MONTHS[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[40];
    // Fixed English names stand in for strftime's %a and %b, so the text does not depend on the
    // locale.
    const int length =
        std::snprintf(buf, sizeof buf, "%s, %02d %s %04d %02d:%02d:%02d GMT", DAYS[tm.tm_wday], tm.tm_mday,
                      MONTHS[tm.tm_mon], tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec);
    return std::string(buf, static_cast<std::size_t>(length));
}

namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string formDecode(const std::string& s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '+') {
            out.push_back(' ');
        } else if (s[i] == '%' && i + 2 < s.size() && hexValue(s[i + 1]) >= 0 && hexValue(s[i + 2]) >= 0) {
            out.push_back(static_cast<char>(hexValue(s[i + 1]) * 16 + hexValue(s[i + 2])));
            i += 2;
        } else {
            out.push_back(s[i]);
        }
    }
    return out;
}

}  // namespace

// Fields are split on '&' and then on their first '=' before decoding, so an encoded "%3D" stays
// inside its key or value; empty fields are skipped and repeated keys are all kept, so
// "a=1&&b&a=2" gives a→1, a→2, b→"".
std::multimap<std::string, std::string> parseForm(const std::string& body) {
    std::multimap<std::string, std::string> out;
    std::size_t pos = 0;
    while (pos < body.size()) {
        std::size_t end = body.find('&', pos);
        if (end == std::string::npos) end = body.size();
        const std::string field = body.substr(pos, end - pos);
        if (!field.empty()) {
            const auto eq = field.find('=');
            if (eq == std::string::npos) {
                out.emplace(formDecode(field), "");
            } else {
                out.emplace(formDecode(field.substr(0, eq)), formDecode(field.substr(eq + 1)));
            }
        }
        pos = end + 1;
    }
    return out;
}

bool startsWith(const std::string& text, const std::string& prefix) {
    // compare clamps the count to the text length, so a prefix longer than the text compares
    // unequal and gives false.
    return text.compare(0, prefix.size(), prefix) == 0;
}

std::string toLower(std::string text) {
    // The cast to unsigned char keeps negative char values out of std::tolower, where they are
    // undefined.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

bool parseInt(const std::string& text, long long& value) {
    // Eighteen characters hold at most 18 digits, which stay below the long long limit of 19
    // digits, so the loop cannot overflow; a leading '+' or any blank is refused.
    if (text.empty() || text.size() > 18) return false;
    std::size_t i = 0;
    bool negative = false;
    if (text[0] == '-') {
        negative = true;
        i = 1;
        if (text.size() == 1) return false;
    }
    long long v = 0;
    for (; i < text.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
        v = v * 10 + (text[i] - '0');
    }
    value = negative ? -v : v;
    return true;
}

}  // namespace text
}  // namespace zelsim
