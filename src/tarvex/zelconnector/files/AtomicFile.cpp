#include "tarvex/zelconnector/files/AtomicFile.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

namespace tarvex {
namespace zelconnector {

namespace {

constexpr mode_t PRIVATE_MODE = 0600;
constexpr int NAME_ATTEMPTS = 100;

bool writeAll(int fd, const std::string& text) {
    const char* data = text.data();
    size_t left = text.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, data, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        left -= static_cast<size_t>(n);
    }
    return true;
}

// Six random letters or digits.
std::string randomSuffix() {
    static const char LETTERS[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char bytes[6] = {};
    if (::getrandom(bytes, sizeof(bytes), 0) != static_cast<ssize_t>(sizeof(bytes))) {
        const auto seed = static_cast<unsigned long>(::getpid()) ^ static_cast<unsigned long>(::time(nullptr));
        for (size_t i = 0; i < sizeof(bytes); ++i) bytes[i] = static_cast<unsigned char>(seed >> (i * 5));
    }
    std::string suffix;
    for (unsigned char byte : bytes) suffix += LETTERS[byte % (sizeof(LETTERS) - 1)];
    return suffix;
}

// A new file beside `path`, created here and by no one else (O_EXCL), never
// through a symbolic link; -1 when none could be made.
int createTemporary(const std::string& path, std::string& name) {
    for (int attempt = 0; attempt < NAME_ATTEMPTS; ++attempt) {
        name = path + "." + randomSuffix();
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, PRIVATE_MODE);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

}  // namespace

bool AtomicFile::replace(const std::string& path, const std::string& text, Mode mode) {
    // A file that may not be written stays as it is, as it would for a write
    // in place: the rename alone would not ask.
    mode_t newMode = PRIVATE_MODE;
    const int existing = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (existing >= 0) {
        struct stat info {};
        if (mode == Mode::KEEP && ::fstat(existing, &info) == 0) newMode = info.st_mode & 07777;
        ::close(existing);
    } else if (errno != ENOENT) {
        return false;
    }
    std::string tmpPath;
    const int fd = createTemporary(path, tmpPath);
    if (fd < 0) return false;
    bool ok = ::fchmod(fd, newMode) == 0 && writeAll(fd, text) && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    if (ok && ::rename(tmpPath.c_str(), path.c_str()) == 0) return true;
    ::unlink(tmpPath.c_str());
    return false;
}

}  // namespace zelconnector
}  // namespace tarvex
