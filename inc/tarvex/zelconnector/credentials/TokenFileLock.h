#ifndef TARVEX_ZELCONNECTOR_TOKENFILELOCK_H
#define TARVEX_ZELCONNECTOR_TOKENFILELOCK_H

#include <string>

namespace tarvex {
namespace zelconnector {

// An advisory lock that threads and processes sharing one application path
// take on the token file: the whole-file lock around each read-modify-write
// of the file, so that no merchant's entry is lost when several store at
// once; and a lock per merchant around that merchant's refresh or
// registration, so that it happens once: the second caller waits, then finds
// the fresh token in the file. Locks of different merchants do not exclude
// each other.
//
// The locks are byte ranges (open file description locks, which exclude
// threads of one process as they exclude processes) of a file of their own
// beside the token file: the token file is replaced by a rename on every
// store, so a lock on it would be lost with the old file. When the lock file
// cannot be opened (a read-only or missing folder) or the wait exceeds
// `waitSeconds`, the work goes ahead without the lock: the lock only avoids
// duplicate exchanges and lost entries, it never stops a call.
class TokenFileLock {
public:
    static constexpr const char SUFFIX[] = ".lock";
    static constexpr int DEFAULT_WAIT_SECONDS = 180;

    // The whole-file lock.
    explicit TokenFileLock(const std::string& tokenFile, int waitSeconds = DEFAULT_WAIT_SECONDS);
    // The lock of one merchant (any key); unrelated to the whole-file lock.
    TokenFileLock(const std::string& tokenFile, const std::string& merchantId, int waitSeconds = DEFAULT_WAIT_SECONDS);
    ~TokenFileLock();
    TokenFileLock(const TokenFileLock&) = delete;
    TokenFileLock& operator=(const TokenFileLock&) = delete;

    bool held() const { return held_; }

    // The byte of the lock file that stands for `merchantId`; never 0, the
    // byte of the whole-file lock.
    static long merchantByte(const std::string& merchantId);

private:
    void lock(const std::string& path, long byte, int waitSeconds);

    int fd_;
    bool held_;
};

}  // namespace zelconnector
}  // namespace tarvex

#endif
