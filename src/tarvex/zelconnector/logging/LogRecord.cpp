#include "tarvex/zelconnector/logging/LogRecord.h"

#include "tarvex/zelconnector/credentials/SecretRegistry.h"
#include "tarvex/zelconnector/logging/SecretMask.h"
#include "zelplatform/osl_logger.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

namespace tarvex {
namespace zelconnector {

namespace {

std::string formatted(const char* format, va_list args) {
    va_list copy;
    va_copy(copy, args);
    char small[512];
    const int length = std::vsnprintf(small, sizeof(small), format, copy);
    va_end(copy);
    if (length < 0) return std::string();
    if (static_cast<size_t>(length) < sizeof(small)) return std::string(small, static_cast<size_t>(length));
    std::string text(static_cast<size_t>(length) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), format, args);
    text.resize(static_cast<size_t>(length));
    return text;
}

std::string marker(std::size_t fullLength) { return " [... cut, " + std::to_string(fullLength) + " bytes in all]"; }

}  // namespace

// printf-style on purpose: the compiler checks each record's format against its
// arguments, as it did when the records went to the platform logger directly.
void LogRecord::write(int level, const char* file, int line, const char* format, ...) {  // NOLINT(cert-dcl50-cpp)
    if (format == nullptr) return;
    va_list args;
    va_start(args, format);
    const std::string text = formatted(format, args);
    va_end(args);
    OSL_Logger_Log(level, file, line, 0, 0, "%s", shown(text).c_str());
}

void LogRecord::writeShown(int level, const char* file, int line, const std::string& shownText) {
    OSL_Logger_Log(level, file, line, 0, 0, "%s", shownText.c_str());
}

std::string LogRecord::shown(const std::string& text) {
    // Only the part that can be shown is masked; enough is kept beyond it that
    // a credential, or a credential member, starting in the shown part is
    // recognised whole.
    const std::size_t keep = 4 * MAX_MESSAGE_BYTES + SecretRegistry::longest();
    if (text.size() <= keep) return bounded(SecretRegistry::mask(SecretMask::mask(text)), text.size());
    return bounded(SecretRegistry::mask(SecretMask::mask(text.substr(0, keep))), text.size());
}

std::string LogRecord::bounded(const std::string& text, std::size_t fullLength) {
    if (text.size() <= MAX_MESSAGE_BYTES && fullLength <= MAX_MESSAGE_BYTES) return text;
    const std::string tail = marker(fullLength);
    std::size_t cut = std::min(text.size(), MAX_MESSAGE_BYTES - tail.size());
    while (cut > 0 && cut < text.size() && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    return text.substr(0, cut) + tail;
}

}  // namespace zelconnector
}  // namespace tarvex
