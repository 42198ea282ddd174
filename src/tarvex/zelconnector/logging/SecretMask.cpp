#include "tarvex/zelconnector/logging/SecretMask.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

namespace tarvex {
namespace zelconnector {

namespace {

struct SecretKey {
    const char* name;
    bool spaced;  // the value may hold blanks, as "Bearer x" does
};

const SecretKey SECRET_KEYS[] = {
    {"access_token", false}, {"refresh_token", false}, {"id_token", false}, {"client_secret", false},
    {"accessToken", false},  {"refreshToken", false},  {"idToken", false},  {"clientSecret", false},
    {"authorization", true}, {"client_id", false},     {"clientId", false},
};

bool oneOf(char c, const char* set) { return c != '\0' && std::strchr(set, c) != nullptr; }

bool isNameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool equalsIgnoringCase(const std::string& text, size_t at, const char* name, size_t length) {
    if (at + length > text.size()) return false;
    for (size_t k = 0; k < length; ++k) {
        if (asciiLower(text[at + k]) != asciiLower(name[k])) {
            return false;
        }
    }
    return true;
}

// Whether `text` holds "token", "secret", "authorization" or "client" in any
// case: every credential name holds one of them. One cheap pass spares most texts
// the search for members.
bool mayNameACredential(const std::string& text) {
    static const char* const TAILS[] = {"token", "secret", "authorization", "client"};
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = asciiLower(text[i]);
        if (c != 't' && c != 's' && c != 'a' && c != 'c') continue;
        for (const char* tail : TAILS) {
            if (tail[0] == c && equalsIgnoringCase(text, i, tail, std::strlen(tail))) return true;
        }
    }
    return false;
}

// The credential name that starts at `at` as a whole word, or null. Most
// positions of a text are ruled out by their first character alone.
const SecretKey* keyAt(const std::string& text, size_t at, size_t& length) {
    struct Lowered {
        std::string name;
        const SecretKey* key;
    };
    static const std::vector<Lowered> keys = [] {
        std::vector<Lowered> lowered;
        for (const SecretKey& key : SECRET_KEYS) {
            std::string name = key.name;
            for (char& c : name) c = asciiLower(c);
            lowered.push_back(Lowered{name, &key});
        }
        return lowered;
    }();
    if (at > 0 && isNameChar(text[at - 1])) return nullptr;
    const char first = asciiLower(text[at]);
    for (const Lowered& key : keys) {
        if (key.name[0] != first) continue;
        length = key.name.size();
        if (equalsIgnoringCase(text, at, key.name.c_str(), length) &&
            (at + length == text.size() || !isNameChar(text[at + length]))) {
            return key.key;
        }
    }
    return nullptr;
}

// End of a value that starts at `from`: a quote (also an escaped one, at any
// depth of escaping) or a separator of JSON, form, header or markup text.
size_t valueEnd(const std::string& text, size_t from, bool spaced) {
    size_t j = from;
    while (j < text.size()) {
        char c = text[j];
        if (c == '\\') {
            size_t k = j;
            while (k < text.size() && text[k] == '\\') ++k;
            if (k >= text.size() || text[k] == '"') return j;
            j = k + 1;  // an escape such as "\/" belongs to the value
            continue;
        }
        if (c == '\0' || oneOf(c, "\"'&,;}]<>\r\n")) return j;
        if ((c == ' ' || c == '\t') && !spaced) return j;
        ++j;
    }
    return j;
}

bool isWord(const std::string& value, const char* word) {
    return value.compare(0, std::strlen(word), word) == 0 && value.size() == std::strlen(word);
}

// An unquoted JSON literal or number: not a secret, and masking it would make
// the text invalid JSON.
bool isJsonLiteral(const std::string& value) {
    if (value.empty()) return true;
    if (value[0] == '{' || value[0] == '[') return true;
    if (isWord(value, "null") || isWord(value, "true") || isWord(value, "false")) return true;
    for (char c : value) {
        if (!oneOf(c, "0123456789+-.eE")) return false;
    }
    return true;
}

}  // namespace

namespace {

// A credential value found in a text: [begin, end).
struct SecretValue {
    size_t begin;
    size_t end;
    bool spaced;
};

// Finds the next credential member at or after `from`; false when none is left.
// Bare words and JSON literals are skipped.
bool nextSecret(const std::string& text, size_t from, SecretValue& found) {
    size_t i = from;
    while (i < text.size()) {
        size_t length = 0;
        const SecretKey* key = keyAt(text, i, length);
        if (key == nullptr) {
            ++i;
            continue;
        }
        size_t j = i + length;
        while (j < text.size() && oneOf(text[j], "\"'\\ \t")) ++j;
        if (j >= text.size() || (text[j] != ':' && text[j] != '=')) {
            i += length;  // the bare word, not a member
            continue;
        }
        ++j;
        while (j < text.size() && (text[j] == ' ' || text[j] == '\t')) ++j;
        bool quoted = false;
        while (j < text.size() && (text[j] == '\\' || text[j] == '"' || text[j] == '\'')) {
            quoted = quoted || text[j] != '\\';
            ++j;
        }
        size_t end = valueEnd(text, j, key->spaced);
        if (j == end || (!quoted && isJsonLiteral(text.substr(j, end - j)))) {
            i = end > i + length ? end : i + length;
            continue;
        }
        found = SecretValue{j, end, key->spaced};
        return true;
    }
    return false;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Form and query values arrive percent-encoded; a reply may quote them decoded.
std::string formDecoded(const std::string& value) {
    std::string out;
    for (size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '+') {
            out += ' ';
        } else if (value[i] == '%' && i + 2 < value.size() && hexValue(value[i + 1]) >= 0 &&
                   hexValue(value[i + 2]) >= 0) {
            out += static_cast<char>(hexValue(value[i + 1]) * 16 + hexValue(value[i + 2]));
            i += 2;
        } else {
            out += value[i];
        }
    }
    return out;
}

void addSecret(std::vector<std::string>& secrets, const std::string& value) {
    if (value.size() >= SecretMask::MIN_SECRET_LENGTH &&
        std::find(secrets.begin(), secrets.end(), value) == secrets.end()) {
        secrets.push_back(value);
    }
}

}  // namespace

const char* const SecretMask::MASK = "***";

std::string SecretMask::mask(const std::string& text) {
    if (!mayNameACredential(text)) return text;
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    SecretValue found{};
    while (nextSecret(text, i, found)) {
        out.append(text, i, found.begin - i);
        out += MASK;
        i = found.end;
    }
    out.append(text, i, std::string::npos);
    return out;
}

std::vector<std::string> SecretMask::secretsIn(const std::string& text) {
    std::vector<std::string> secrets;
    size_t i = 0;
    SecretValue found{};
    while (nextSecret(text, i, found)) {
        const std::string value = text.substr(found.begin, found.end - found.begin);
        addSecret(secrets, value);
        addSecret(secrets, formDecoded(value));
        const size_t blank = value.find_last_of(" \t");
        if (found.spaced && blank != std::string::npos) {
            addSecret(secrets, value.substr(blank + 1));  // the credential after its scheme
        }
        i = found.end;
    }
    // Longest first, so that a secret containing another is hidden whole.
    std::sort(secrets.begin(), secrets.end(),
              [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
    return secrets;
}

std::string SecretMask::maskAll(const std::string& text, const std::vector<std::string>& known) {
    return maskValues(mask(text), known);
}

std::string SecretMask::maskValues(const std::string& text, const std::vector<std::string>& secrets) {
    std::string out = text;
    for (const std::string& secret : secrets) {
        if (secret.size() < MIN_SECRET_LENGTH) continue;
        size_t at = 0;
        while ((at = out.find(secret, at)) != std::string::npos) {
            out.replace(at, secret.size(), MASK);
            at += std::strlen(MASK);
        }
    }
    return out;
}

}  // namespace zelconnector
}  // namespace tarvex
