#ifndef TARVEX_ZELCONNECTOR_LOGRECORD_H
#define TARVEX_ZELCONNECTOR_LOGRECORD_H

#include <cstddef>
#include <string>

namespace tarvex {
namespace zelconnector {

// The library's way into the platform logger: the message is formatted here,
// credentials are hidden (credential members of any text and every value of
// the SecretRegistry) and it is cut to MAX_MESSAGE_BYTES, so no record can
// carry a token or flood the terminal's storage.
class LogRecord {
public:
    static constexpr std::size_t MAX_MESSAGE_BYTES = 2048;

    static void write(int level, const char* file, int line, const char* format, ...)
        __attribute__((format(printf, 4, 5)));

    // `text` masked and bounded as write() logs it.
    static std::string shown(const std::string& text);

    // Writes a record whose message was made by shown(): a record written
    // the same way many times is masked once.
    static void writeShown(int level, const char* file, int line, const std::string& shownText);

    // `text` cut to MAX_MESSAGE_BYTES, a marker with `fullLength` included,
    // when it is longer; a multi-byte UTF-8 character is never split.
    static std::string bounded(const std::string& text, std::size_t fullLength);
};

}  // namespace zelconnector
}  // namespace tarvex

#endif
