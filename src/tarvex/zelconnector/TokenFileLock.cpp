#include "tarvex/zelconnector/TokenFileLock.h"

#include "tarvex/zelconnector/Logging.h"
#include "tarvex/zelconnector/OwnedPath.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

namespace tarvex {
namespace zelconnector {

namespace {

// Readable and writable by the owner only, like the token file.
const mode_t LOCK_FILE_MODE = 0600;

}  // namespace

TokenFileLock::TokenFileLock(const std::string& tokenFile, int waitSeconds) : fd_(-1), held_(false) {
    const std::string path = tokenFile + SUFFIX;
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
        if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) {
            held_ = true;
            return;
        }
        if (errno != EWOULDBLOCK && errno != EINTR) {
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
