#include "tarvex/zelconnector/credentials/TokenFileLock.h"

#include "tarvex/zelconnector/credentials/LockDescriptors.h"
#include "tarvex/zelconnector/exception/Exception.h"
#include "tarvex/zelconnector/logging/Logging.h"
#include "zel_connector.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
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

TokenFileLock::Timeout::Timeout(const std::string& path)
    : RecordFailure(zelconnector::exception::Exception("the lock " + path + " was not free within the call's time",
                                                       EC_EXCEPTION)) {}

TokenFileLock::TokenFileLock(const std::string& tokenFile, Clock::time_point deadline)
    : path_(tokenFile + SUFFIX), fd_(-1), held_(false), timedOut_(false) {
    lock(0, deadline);
}

TokenFileLock::TokenFileLock(const std::string& tokenFile, const std::string& merchantId, Clock::time_point deadline)
    : path_(tokenFile + SUFFIX), fd_(-1), held_(false), timedOut_(false) {
    lock(merchantByte(merchantId), deadline);
}

long TokenFileLock::merchantByte(const std::string& merchantId) {
    std::uint32_t hash = 2166136261u;  // FNV-1a
    for (unsigned char c : merchantId) {
        hash = (hash ^ c) * 16777619u;
    }
    return 1 + static_cast<long>(hash % MERCHANT_BYTES);
}

void TokenFileLock::lock(long byte, Clock::time_point deadline) {
    // The mode given to open is narrowed by the umask only; never widened.
    // Nothing is locked in a folder, or on a file, of another user.
    fd_ = LockDescriptors::open(path_, O_RDWR | O_CREAT, LOCK_FILE_MODE);
    if (fd_ < 0) {
        ZEL_LOG(ZEL_LOG_WARN, "TokenFileLock can't open %s - errno %d", path_.c_str(), errno);
        return;
    }
    // Polled rather than blocking, so that the wait ends at the deadline.
    auto pause = std::chrono::milliseconds(2);
    for (;;) {
        if (tryLock(fd_, byte)) {
            held_ = true;
            return;
        }
        if (errno != EAGAIN && errno != EACCES && errno != EINTR) {
            ZEL_LOG(ZEL_LOG_WARN, "TokenFileLock can't lock %s - errno %d", path_.c_str(), errno);
            return;
        }
        const auto now = Clock::now();
        if (now >= deadline) {
            ZEL_LOG(ZEL_LOG_WARN, "TokenFileLock gave up waiting for %s", path_.c_str());
            timedOut_ = true;
            return;
        }
        std::this_thread::sleep_for(std::min<Clock::duration>(pause, deadline - now));
        if (pause < std::chrono::milliseconds(50)) pause *= 2;
    }
}

void TokenFileLock::requireUnlessUnusable() const {
    if (timedOut_) throw Timeout(path_);
}

TokenFileLock::~TokenFileLock() {
    if (fd_ >= 0) {
        // Closing the descriptor releases the lock.
        LockDescriptors::close(fd_);
    }
}

}  // namespace zelconnector
}  // namespace tarvex
