#include "tarvex/zelconnector/credentials/SecretRegistry.h"

#include "tarvex/zelconnector/logging/SecretMask.h"
#include "tarvex/zelconnector/threads/ForkLocks.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <memory>
#include <mutex>
#include <vector>

namespace tarvex {
namespace zelconnector {

namespace {

using Values = std::vector<std::string>;

const char BASE64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The value as a JSON string spells it: quote, backslash, slash and control
// characters escaped.
std::string jsonEscaped(const std::string& value) {
    std::string out;
    for (unsigned char c : value) {
        if (c == '"' || c == '\\' || c == '/') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof(escape), "\\u%04x", c);
            out += escape;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// Every byte but the unreserved ones as %XX, in `digits`' case.
std::string percentEncoded(const std::string& value, const char* digits) {
    std::string out;
    for (unsigned char c : value) {
        if (std::isalnum(c) != 0 || c == '-' || c == '.' || c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += digits[c >> 4];
            out += digits[c & 15];
        }
    }
    return out;
}

// The base64 characters that depend on the value's bytes only, when the
// value starts `offset` bytes (0 to 2) into a longer encoded text: whatever
// surrounds it, an encoding of a text holding the value holds these.
std::string base64Core(const std::string& value, std::size_t offset) {
    const std::string bytes = std::string(offset, '\0') + value;
    std::string encoded;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        unsigned long group = static_cast<unsigned long>(static_cast<unsigned char>(bytes[i])) << 16;
        if (i + 1 < bytes.size()) group |= static_cast<unsigned long>(static_cast<unsigned char>(bytes[i + 1])) << 8;
        if (i + 2 < bytes.size()) group |= static_cast<unsigned char>(bytes[i + 2]);
        for (int k = 0; k < 4; ++k) encoded += BASE64[(group >> (18 - 6 * k)) & 63];
    }
    const std::size_t first = (8 * offset + 5) / 6;
    const std::size_t end = 8 * bytes.size() / 6;
    return end > first ? encoded.substr(first, end - first) : std::string();
}

// The value and the spellings in which a text may quote it: JSON-escaped,
// percent-encoded, base64 (standard and URL-safe, at any alignment).
Values spellingsOf(const std::string& value) {
    Values spellings{value, jsonEscaped(value), percentEncoded(value, "0123456789ABCDEF"),
                     percentEncoded(value, "0123456789abcdef")};
    for (std::size_t offset = 0; offset < 3; ++offset) {
        std::string core = base64Core(value, offset);
        spellings.push_back(core);
        std::replace(core.begin(), core.end(), '+', '-');
        std::replace(core.begin(), core.end(), '/', '_');
        spellings.push_back(core);
    }
    return spellings;
}

// The values, newest last, and a snapshot sorted longest first that readers
// take without holding the lock while they mask.
struct Registry {
    std::mutex& lock = ForkLocks::single(ForkLocks::SECRETS);
    Values values;
    std::shared_ptr<const Values> sorted = std::make_shared<const Values>();
    std::uint64_t generation = 0;
};

// Never destroyed: records may be written while the process exits.
Registry& registry() {
    static Registry* const instance = new Registry();
    return *instance;
}

std::shared_ptr<const Values> snapshot() {
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    return r.sorted;
}

}  // namespace

void SecretRegistry::add(const std::string& value) {
    if (value.size() < SecretMask::MIN_SECRET_LENGTH || value.size() > MAX_SECRET_LENGTH) return;
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    auto known = std::find(r.values.begin(), r.values.end(), value);
    if (known != r.values.end()) {
        // The same tokens are read with every call: a value among the newer
        // half stays where it is, so the registry (and every text masked
        // with it) does not change from call to call.
        const auto age = static_cast<std::size_t>(r.values.end() - known);
        if (age <= CAPACITY / 2) return;
        r.values.erase(known);  // moved to the newest place below
    }
    r.values.push_back(value);
    if (r.values.size() > CAPACITY) r.values.erase(r.values.begin());
    auto sorted = std::make_shared<Values>();
    for (const std::string& known : r.values) {
        for (std::string& spelling : spellingsOf(known)) {
            if (spelling.size() >= SecretMask::MIN_SECRET_LENGTH &&
                std::find(sorted->begin(), sorted->end(), spelling) == sorted->end()) {
                sorted->push_back(std::move(spelling));
            }
        }
    }
    std::stable_sort(sorted->begin(), sorted->end(),
                     [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
    r.sorted = std::move(sorted);
    ++r.generation;
}

std::string SecretRegistry::mask(const std::string& text) {
    const std::shared_ptr<const Values> values = snapshot();
    return values->empty() ? text : SecretMask::maskValues(text, *values);
}

std::size_t SecretRegistry::longest() {
    const std::shared_ptr<const Values> values = snapshot();
    return values->empty() ? 0 : values->front().size();
}

std::uint64_t SecretRegistry::generation() {
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    return r.generation;
}

void SecretRegistry::clear() {
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    r.values.clear();
    r.sorted = std::make_shared<const Values>();
    ++r.generation;
}

}  // namespace zelconnector
}  // namespace tarvex
