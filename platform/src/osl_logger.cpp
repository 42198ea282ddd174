#include "zelplatform/osl_logger.h"

#include <fcntl.h>
#include <syslog.h>
#include <unistd.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr int DEFAULT_LEVEL = 4;
// A record's message is cut to this many bytes, so that one huge message
// cannot fill the terminal's storage.
constexpr size_t MAX_MESSAGE_BYTES = 2048;

int configuredLevel() {
    const char* text = std::getenv("ZEL_LOG_LEVEL");
    if (text == nullptr || *text == '\0') {
        return DEFAULT_LEVEL;
    }
    char* end = nullptr;
    long level = std::strtol(text, &end, 10);
    return (end != nullptr && *end == '\0') ? static_cast<int>(level) : DEFAULT_LEVEL;
}

int syslogPriority(int level) {
    if (level < LOG_EMERG) return LOG_EMERG;
    if (level > LOG_DEBUG) return LOG_DEBUG;
    return level;
}

// One write(2) per record on an O_APPEND descriptor keeps records of several
// threads or processes from interleaving.
void writeRecord(const char* path, const char* data, size_t left) {
    // A symbolic link is not followed: it could make the log create or grow any file.
    int fd = ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        return;
    }
    while (left > 0) {
        ssize_t n = ::write(fd, data, left);
        if (n <= 0) break;
        data += n;
        left -= static_cast<size_t>(n);
    }
    ::close(fd);
}

// Cuts a message of `length` bytes at `message` to MAX_MESSAGE_BYTES, a marker
// with the full length included, without splitting a UTF-8 character. The
// buffer holds at least `length` bytes; returns the new length.
size_t bounded(char* message, size_t length) {
    if (length <= MAX_MESSAGE_BYTES) return length;
    char marker[64];
    const int markerLength = std::snprintf(marker, sizeof(marker), " [... cut, %zu bytes in all]", length);
    size_t cut = MAX_MESSAGE_BYTES - static_cast<size_t>(markerLength);
    while (cut > 0 && (static_cast<unsigned char>(message[cut]) & 0xC0) == 0x80) --cut;
    std::memcpy(message + cut, marker, static_cast<size_t>(markerLength));
    return cut + static_cast<size_t>(markerLength);
}

const char* baseName(const char* file) {
    if (file == nullptr) return "?";
    const char* slash = std::strrchr(file, '/');
    return slash != nullptr ? slash + 1 : file;
}

}  // namespace

extern "C" int OSL_Logger_IsEnabled(int level) { return level <= configuredLevel() ? 1 : 0; }

extern "C" int OSL_Logger_Log(int level, const char* file, int line, int, int, const char* format, ...) {
    if (level > configuredLevel() || format == nullptr) {
        return 0;
    }
    const char* logFile = std::getenv("ZEL_LOG_FILE");
    const bool toFile = logFile != nullptr && *logFile != '\0';

    // A record for the file is "LEVEL file:line message\n", built in one
    // buffer; most records fit the one on the stack and are formatted once.
    std::string prefix;
    if (toFile) {
        prefix.reserve(32);
        prefix += std::to_string(level);
        prefix += ' ';
        prefix += baseName(file);
        prefix += ':';
        prefix += std::to_string(line);
        prefix += ' ';
    }
    char buffer[1024];
    std::string large;
    char* record = buffer;
    size_t room = 0;  // bytes the message may fill, its terminating zero included
    if (prefix.size() + 2 < sizeof(buffer)) {
        room = sizeof(buffer) - prefix.size() - 1;  // one byte kept for the line end
    }
    std::copy_n(prefix.data(), std::min(prefix.size(), sizeof(buffer)), buffer);  // the message follows
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    int length = room > 0 ? std::vsnprintf(buffer + prefix.size(), room, format, copy)
                          : std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (length < 0) length = 0;
    const size_t needed = static_cast<size_t>(length);
    if (needed >= room) {
        large.assign(prefix.size() + needed + 2, '\0');
        std::memcpy(large.data(), prefix.data(), prefix.size());
        if (needed > 0) std::vsnprintf(large.data() + prefix.size(), needed + 1, format, args);
        record = large.data();
    }
    va_end(args);
    char* const message = record + prefix.size();
    const size_t shown = bounded(message, needed);
    message[shown] = '\0';

    // A record is one line: embedded line breaks would forge further records.
    char* const end = message + shown;
    for (char lineBreak : {'\n', '\r'}) {
        for (char* c = message;
             (c = static_cast<char*>(std::memchr(c, lineBreak, static_cast<size_t>(end - c)))) != nullptr; ++c) {
            *c = ' ';
        }
    }

    if (toFile) {
        *end = '\n';
        writeRecord(logFile, record, prefix.size() + shown + 1);
    } else {
        syslog(syslogPriority(level), "%s:%d %s", baseName(file), line, message);
    }
    return 0;
}
