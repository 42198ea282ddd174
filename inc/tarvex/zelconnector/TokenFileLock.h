#ifndef TARVEX_ZELCONNECTOR_TOKENFILELOCK_H
#define TARVEX_ZELCONNECTOR_TOKENFILELOCK_H

#include <string>

namespace tarvex {
namespace zelconnector {

// An advisory lock (flock) that several processes sharing one application
// path take around reading, refreshing and storing a token, so that a token
// is refreshed or a device registered once: the second process waits, then
// finds the fresh token in the file.
//
// The lock is held on a file of its own beside the token file: the token
// file is replaced by a rename on every store, so a lock on it would be lost
// with the old file. When the lock file cannot be opened (a read-only or
// missing folder) or the wait exceeds `waitSeconds`, the work goes ahead
// without the lock: the lock only avoids duplicate exchanges, it never
// stops a call.
class TokenFileLock {
public:
    static constexpr const char SUFFIX[] = ".lock";
    static constexpr int DEFAULT_WAIT_SECONDS = 180;

    explicit TokenFileLock(const std::string& tokenFile, int waitSeconds = DEFAULT_WAIT_SECONDS);
    ~TokenFileLock();
    TokenFileLock(const TokenFileLock&) = delete;
    TokenFileLock& operator=(const TokenFileLock&) = delete;

    bool held() const { return held_; }

private:
    int fd_;
    bool held_;
};

}  // namespace zelconnector
}  // namespace tarvex

#endif
