#include "zelplatform/osl_logger.h"

#include "fork_locks.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

namespace {

constexpr int DEFAULT_LEVEL = 4;
// A record's message is cut to this many bytes, so that one huge message
// cannot fill the terminal's storage.
constexpr size_t MAX_MESSAGE_BYTES = 2048;

int levelOf(const char* text) {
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

// Where an entry of the environment stands: its index and the string there,
// or index -1 when the variable is not set.
struct EnvironmentEntry {
    long index = -1;
    const char* entry = nullptr;
    const char* value = nullptr;
};

EnvironmentEntry findEntry(char** environment, const char* name) {
    const size_t length = std::strlen(name);
    EnvironmentEntry found;
    for (long i = 0; environment != nullptr && environment[i] != nullptr; ++i) {
        if (std::strncmp(environment[i], name, length) == 0 && environment[i][length] == '=') {
            found.index = i;
            found.entry = environment[i];
            found.value = environment[i] + length + 1;
            return found;
        }
    }
    return found;
}

// The settings read from the environment, read again only when it changed:
// setenv() and putenv() put a new string in the array (or a new array in
// place), unsetenv() and additions move its end. Checking that costs a few
// comparisons instead of a search of the environment on every record.
class Settings {
public:
    // True when the environment may have changed since the last reading.
    bool stale() const {
        char** const environment = environ;
        if (environment != environment_ || !read_) return true;
        if (count_ > 0 && environment[count_ - 1] != last_) return true;
        if (environment[count_] != nullptr) return true;
        for (const EnvironmentEntry& e : {level_, file_}) {
            if (e.index >= 0 && environment[e.index] != e.entry) return true;
        }
        return false;
    }

    void read() {
        environment_ = environ;
        count_ = 0;
        while (environment_ != nullptr && environment_[count_] != nullptr) ++count_;
        last_ = count_ > 0 ? environment_[count_ - 1] : nullptr;
        level_ = findEntry(environment_, "ZEL_LOG_LEVEL");
        file_ = findEntry(environment_, "ZEL_LOG_FILE");
        level = levelOf(level_.value);
        path = file_.value != nullptr ? file_.value : "";
        read_ = environment_ != nullptr;
    }

    int level = DEFAULT_LEVEL;
    std::string path;

private:
    bool read_ = false;
    char** environment_ = nullptr;
    long count_ = 0;
    const char* last_ = nullptr;
    EnvironmentEntry level_;
    EnvironmentEntry file_;
};

// The log file, opened once and kept; opened again when it was renamed or
// removed (rotated away). Only a regular file of this process's user is
// written, never through a symbolic link, and it is made owner-only (0600);
// anything else (a FIFO, a device, a link, another user's file) leaves the
// records to syslog, and one record there says why.
class LogFile {
public:
    // The descriptor to write `path`'s records to, -1 for syslog.
    int descriptor(const std::string& path) {
        if (path != path_) {
            close();
            path_ = path;
            refused_ = false;
        }
        if (path_.empty() || refused_) return -1;
        if (fd_ >= 0 && !rotatedAway()) return fd_;
        close();
        open();
        return fd_;
    }

    void close() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    bool rotatedAway() const {
        struct stat named {};
        return ::stat(path_.c_str(), &named) != 0 || named.st_dev != dev_ || named.st_ino != ino_;
    }

    void open() {
        // Non-blocking: a FIFO without a reader fails at once instead of
        // holding the call.
        const int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
        if (fd < 0) {
            refuse(errno == ELOOP ? "a symbolic link" : std::strerror(errno));
            return;
        }
        struct stat info {};
        const char* reason = nullptr;
        if (::fstat(fd, &info) != 0) {
            reason = std::strerror(errno);
        } else if (!S_ISREG(info.st_mode)) {
            reason = "not a regular file";
        } else if (info.st_uid != ::geteuid()) {
            reason = "owned by another user";
        } else if ((info.st_mode & 07777) != 0600 && ::fchmod(fd, 0600) != 0) {
            reason = "its mode cannot be made 0600";
        }
        if (reason != nullptr) {
            ::close(fd);
            refuse(reason);
            return;
        }
        fd_ = fd;
        dev_ = info.st_dev;
        ino_ = info.st_ino;
    }

    void refuse(const char* reason) {
        refused_ = true;
        syslog(LOG_WARNING, "log file %s not used (%s): records go to syslog", path_.c_str(), reason);
    }

    std::string path_;
    int fd_ = -1;
    dev_t dev_ = 0;
    ino_t ino_ = 0;
    bool refused_ = false;
};

// The settings and the log file, shared by every thread; held across fork()
// so that a child finds them whole.
struct Logger {
    std::mutex& lock = zelplatform::forkLock(zelplatform::ForkLock::Logger);
    Settings settings;
    LogFile file;
};

Logger& logger() {
    // Never destroyed: other threads may still log while the process exits.
    static Logger* const instance = new Logger();
    return *instance;
}

int currentLevel() {
    Logger& l = logger();
    const std::lock_guard<std::mutex> guard(l.lock);
    if (l.settings.stale()) l.settings.read();
    return l.settings.level;
}

// One write(2) per record on an O_APPEND descriptor keeps records of several
// threads or processes from interleaving. False when the records go to syslog.
bool writeRecord(const char* data, size_t left) {
    Logger& l = logger();
    const std::lock_guard<std::mutex> guard(l.lock);
    if (l.settings.stale()) l.settings.read();
    const int fd = l.file.descriptor(l.settings.path);
    if (fd < 0) return false;
    while (left > 0) {
        ssize_t n = ::write(fd, data, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        data += n;
        left -= static_cast<size_t>(n);
    }
    return true;
}

bool recordsToFile() {
    Logger& l = logger();
    const std::lock_guard<std::mutex> guard(l.lock);
    if (l.settings.stale()) l.settings.read();
    return !l.settings.path.empty();
}

// Cuts a message of `length` bytes at `message` to MAX_MESSAGE_BYTES, a marker
// with the full length included, without splitting a UTF-8 character. The
// buffer holds at least `length` bytes; returns the new length.
// Formats into `out` (null with `room` 0 only measures); `args` stays usable
// for a second pass.
int formatWith(char* out, size_t room, const char* format, va_list args) {
    va_list copy;
    va_copy(copy, args);
    const int length = std::vsnprintf(out, room, format, copy);
    va_end(copy);
    return length;
}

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

extern "C" int OSL_Logger_IsEnabled(int level) { return level <= currentLevel() ? 1 : 0; }

extern "C" int OSL_Logger_Log(int level, const char* file, int line, int, int, const char* format, ...) {
    if (level > currentLevel() || format == nullptr) {
        return 0;
    }
    const bool toFile = recordsToFile();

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
    int length = formatWith(room > 0 ? buffer + prefix.size() : nullptr, room, format, args);
    if (length < 0) length = 0;
    const size_t needed = static_cast<size_t>(length);
    if (needed >= room) {
        large.assign(prefix.size() + needed + 2, '\0');
        std::memcpy(large.data(), prefix.data(), prefix.size());
        if (needed > 0) formatWith(large.data() + prefix.size(), needed + 1, format, args);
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
        if (writeRecord(record, prefix.size() + shown + 1)) return 0;
        *end = '\0';
    }
    syslog(syslogPriority(level), "%s:%d %s", baseName(file), line, message);
    return 0;
}
