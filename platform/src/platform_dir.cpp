/*
 * Finds the platform's settings directory and reads small files from it, for the rest of the
 * library and for C callers. The exported calls build a path from that directory, read or take the
 * text, and copy it into the caller's buffer through copyOut(). copyOut() returns the full length
 * even when the buffer is too short or null.
 */
#include "zelplatform/platform_dir.h"

#include "settings_dir.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace zelplatform {

namespace {
constexpr const char* DEFAULT_DIRECTORY = "/etc/zelplatform";
constexpr size_t OPERATOR_ROOT_LIMIT = 64 * 1024;
}  // namespace

std::string settingsDirectory() {
    const char* configured = std::getenv("ZEL_PLATFORM_DIR");
    std::string dir = (configured != nullptr && *configured != '\0') ? configured : DEFAULT_DIRECTORY;
    // Trailing slashes are dropped but a lone "/" stays: "/data//" becomes "/data", and "/" stays
    // "/".
    while (dir.size() > 1 && dir.back() == '/') {
        dir.pop_back();
    }
    return dir;
}

bool readSmallFile(const std::string& path, size_t limit, std::string& out) {
    // Plain system calls: the link file is read for every transfer, and a
    // file stream's set-up costs more than the read.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    std::string text;
    char chunk[4096];
    bool ok = true;
    while (true) {
        const ssize_t n = ::read(fd, chunk, sizeof(chunk));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        text.append(chunk, static_cast<size_t>(n));
        // Checked after each chunk, so a file of exactly `limit` bytes is accepted and one of
        // `limit` + 1 bytes fails.
        if (text.size() > limit) {
            ok = false;
            break;
        }
    }
    ::close(fd);
    // `out` changes only on success; on any failure it keeps its old content.
    if (ok) out.swap(text);
    return ok;
}

}  // namespace zelplatform

namespace {

long copyOut(const std::string& text, char* buffer, size_t size) {
    if (buffer != nullptr && size > text.size()) {
        std::memcpy(buffer, text.c_str(), text.size() + 1);
    } else if (buffer != nullptr && size > 0) {
        buffer[0] = '\0';
    }
    return static_cast<long>(text.size());
}

}  // namespace

extern "C" long PLATFORM_GetDirectory(char* buffer, size_t size) {
    std::string dir = zelplatform::settingsDirectory();
    // Needs room for the terminating zero: "/etc/zelplatform" (16 bytes) needs a size of 17 or
    // more.
    if (buffer == nullptr || size <= dir.size()) {
        return -1;
    }
    return copyOut(dir, buffer, size);
}

extern "C" long TRUST_GetOperatorRoot(char* buffer, size_t size) {
    std::string text;
    if (!zelplatform::readSmallFile(zelplatform::settingsDirectory() + "/trust/operator-root.pem",
                                    zelplatform::OPERATOR_ROOT_LIMIT, text)) {
        return -1;
    }
    return copyOut(text, buffer, size);
}
