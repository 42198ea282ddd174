#include "zelplatform/osl_logger.h"

#include <fcntl.h>
#include <syslog.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr int DEFAULT_LEVEL = 4;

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
void writeRecord(const char* path, const std::string& record) {
    int fd = ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) {
        return;
    }
    const char* data = record.data();
    size_t left = record.size();
    while (left > 0) {
        ssize_t n = ::write(fd, data, left);
        if (n <= 0) break;
        data += n;
        left -= static_cast<size_t>(n);
    }
    ::close(fd);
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
    va_list args;
    va_start(args, format);
    // Most records fit the buffer and are formatted once.
    char buffer[1024];
    va_list copy;
    va_copy(copy, args);
    int needed = std::vsnprintf(buffer, sizeof(buffer), format, copy);
    va_end(copy);
    std::string message;
    if (needed > 0 && static_cast<size_t>(needed) < sizeof(buffer)) {
        message.assign(buffer, static_cast<size_t>(needed));
    } else if (needed > 0) {
        message.resize(static_cast<size_t>(needed) + 1);
        std::vsnprintf(&message[0], message.size(), format, args);
        message.resize(static_cast<size_t>(needed));
    }
    va_end(args);

    // A record is one line: embedded line breaks would forge further records.
    for (char& c : message) {
        if (c == '\n' || c == '\r') c = ' ';
    }

    const char* logFile = std::getenv("ZEL_LOG_FILE");
    if (logFile != nullptr && *logFile != '\0') {
        std::string record = std::to_string(level) + " " + baseName(file) + ":" + std::to_string(line) + " " +
                             message + "\n";
        writeRecord(logFile, record);
    } else {
        syslog(syslogPriority(level), "%s:%d %s", baseName(file), line, message.c_str());
    }
    return 0;
}
