#include "tarvex/zelconnector/credentials/TokenFileLock.h"

#include "tarvex/zelconnector/files/OwnedPath.h"
#include "tarvex/zelconnector/logging/Logging.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <thread>

namespace tarvex {
namespace zelconnector {

namespace {

// Readable and writable by the owner only, like the token file.
const mode_t LOCK_FILE_MODE = 0600;
// Merchant bytes lie in [1, MERCHANT_BYTES]; two merchants that meet on one
// byte only wait for each other.
const std::uint32_t MERCHANT_BYTES = 0x3FFFFFFF;

bool tryLock(int fd, long byte) {
    struct flock region {};
    region.l_type = F_WRLCK;
    region.l_whence = SEEK_SET;
    region.l_start = static_cast<off_t>(byte);
    region.l_len = 1;
    return ::fcntl(fd, F_OFD_SETLK, &region) == 0;
}

}  // namespace

TokenFileLock::TokenFileLock(const std::string& tokenFile, int waitSeconds) : fd_(-1), held_(false) {
    lock(tokenFile + SUFFIX, 0, waitSeconds);
}

TokenFileLock::TokenFileLock(const std::string& tokenFile, const std::string& merchantId, int waitSeconds)
    : fd_(-1), held_(false) {
    lock(tokenFile + SUFFIX, merchantByte(merchantId), waitSeconds);
}

long TokenFileLock::merchantByte(const std::string& merchantId) {
    std::uint32_t hash = 2166136261u;  // FNV-1a
    for (unsigned char c : merchantId) {
        hash = (hash ^ c) * 16777619u;
    }
    return 1 + static_cast<long>(hash % MERCHANT_BYTES);
}

void TokenFileLock::lock(const std::string& path, long byte, int waitSeconds) {
    // The mode given to open is narrowed by the umask only; never widened.
    // Nothing is locked in a folder, or on a file, of another user.
    fd_ = OwnedPath::open(path, O_RDWR | O_CREAT, LOCK_FILE_MODE);
    if (fd_ < 0) {
        ZEL_LOG(ZEL_LOG_WARN, "TokenFileLock can't open %s - errno %d", path.c_str(), errno);
        return;
    }
    // Polled rather than blocking, so that a process stopped while holding
    // the lock delays the others by `waitSeconds` at most.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(waitSeconds);
    auto pause = std::chrono::milliseconds(2);
    for (;;) {
        if (tryLock(fd_, byte)) {
            held_ = true;
            return;
        }
        if (errno != EAGAIN && errno != EACCES && errno != EINTR) {
            ZEL_LOG(ZEL_LOG_WARN, "TokenFileLock can't lock %s - errno %d", path.c_str(), errno);
            return;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            ZEL_LOG(ZEL_LOG_WARN, "TokenFileLock gave up waiting for %s", path.c_str());
            return;
        }
        std::this_thread::sleep_for(pause);
        if (pause < std::chrono::milliseconds(50)) pause *= 2;
    }
}

TokenFileLock::~TokenFileLock() {
    if (fd_ >= 0) {
        // Closing the descriptor releases the lock.
        ::close(fd_);
    }
}

}  // namespace zelconnector
}  // namespace tarvex
