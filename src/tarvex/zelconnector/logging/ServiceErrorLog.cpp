/*
 * Logs a service's error text twice: at error level with likely customer data removed, and in full
 * at trace level. Digit runs that look like card numbers are replaced with SecretMask::MASK first.
 * Spans that look like e-mail addresses are replaced after that.
 */
#include "tarvex/zelconnector/logging/ServiceErrorLog.h"

#include "tarvex/zelconnector/logging/Logging.h"
#include "tarvex/zelconnector/logging/SecretMask.h"

#include <cctype>
#include <cstring>
#include <vector>

namespace tarvex {
namespace zelconnector {

namespace {

// A run counts as a card number only when it has 13 to 19 digits, separators not counted, and
// passes the Luhn check.
constexpr size_t MIN_CARD_DIGITS = 13;
constexpr size_t MAX_CARD_DIGITS = 19;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Characters of an e-mail address's local part or domain as they appear in
// texts; quotes, blanks, brackets and separators end it.
bool isAddressChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || std::strchr("._%+-", c) != nullptr;
}

bool passesLuhn(const std::vector<int>& digits) {
    int sum = 0;
    bool doubled = false;
    // Walks from the last digit and doubles every second one. A doubled value above 9 has 9 taken
    // off, which equals adding its two digits. For example, "45" gives 5 plus 8, which is 13 and
    // not a multiple of ten, so it fails.
    for (auto d = digits.rbegin(); d != digits.rend(); ++d) {
        int value = *d;
        if (doubled) {
            value *= 2;
            if (value > 9) value -= 9;
        }
        sum += value;
        doubled = !doubled;
    }
    return sum % 10 == 0;
}

// End of a run of digits starting at `from`, single blanks or dashes allowed
// between digits; the digits are collected.
size_t digitRunEnd(const std::string& text, size_t from, std::vector<int>& digits) {
    size_t end = from;
    size_t i = from;
    while (i < text.size()) {
        if (isDigit(text[i])) {
            digits.push_back(text[i] - '0');
            end = ++i;
        } else if ((text[i] == ' ' || text[i] == '-') && i + 1 < text.size() && isDigit(text[i + 1])) {
            ++i;
        } else {
            break;
        }
    }
    return end;
}

std::string withoutCardNumbers(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        const bool startsRun = isDigit(text[i]) && (i == 0 || !isDigit(text[i - 1]));
        if (!startsRun) {
            out += text[i++];
            continue;
        }
        std::vector<int> digits;
        const size_t end = digitRunEnd(text, i, digits);
        if (digits.size() >= MIN_CARD_DIGITS && digits.size() <= MAX_CARD_DIGITS && passesLuhn(digits)) {
            out += SecretMask::MASK;
        } else {
            // A rejected run is copied exactly as it was, separators included.
            out.append(text, i, end - i);
        }
        i = end;
    }
    return out;
}

std::string withoutEmailAddresses(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    size_t copied = 0;
    for (size_t at = text.find('@'); at != std::string::npos; at = text.find('@', at + 1)) {
        if (at < copied) continue;
        size_t begin = at;
        while (begin > copied && isAddressChar(text[begin - 1])) --begin;
        size_t end = at + 1;
        while (end < text.size() && isAddressChar(text[end])) ++end;
        const std::string domain = text.substr(at + 1, end - at - 1);
        if (begin == at || domain.find('.') == std::string::npos) continue;
        out.append(text, copied, begin - copied);
        out += SecretMask::MASK;
        copied = end;
        // The loop's next search then starts at end, past the masked address.
        at = end - 1;
    }
    out.append(text, copied, std::string::npos);
    return out;
}

}  // namespace

void ServiceErrorLog::write(const char* what, const std::string& text) {
    ZEL_LOG(ZEL_LOG_ERROR, "%s %s", what, withoutCustomerData(text).c_str());
    // Only the trace level receives the text unfiltered.
    ZEL_LOG(ZEL_LOG_TRACE, "%s %s", what, text.c_str());
}

std::string ServiceErrorLog::withoutCustomerData(const std::string& text) {
    return withoutEmailAddresses(withoutCardNumbers(text));
}

}  // namespace zelconnector
}  // namespace tarvex
