#ifndef TARVEX_ZELCONNECTOR_TOKENFILELOCK_H
#define TARVEX_ZELCONNECTOR_TOKENFILELOCK_H

#include "tarvex/zelconnector/call/RecordFailure.h"

#include <chrono>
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
// store, so a lock on it would be lost with the old file. A wait ends at the
// call's deadline at the latest, so a peer stopped while holding the lock
// delays a call by no more than its own time limit. When the lock file cannot
// be opened (a read-only or missing folder), held() is false and timedOut()
// too: nothing can be stored there anyway.
//
// A child process made by fork() starts without any of these locks: the
// descriptors of the parent's locks are closed in it at once.
class TokenFileLock {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr const char SUFFIX[] = ".lock";

    // Thrown, with an "Exception" error record (code 15), when a lock the
    // call needs cannot be had in time.
    class Timeout : public RecordFailure {
    public:
        explicit Timeout(const std::string& path);
    };

    // The whole-file lock, waited for until `deadline`.
    TokenFileLock(const std::string& tokenFile, Clock::time_point deadline);
    // The lock of one merchant (any key); unrelated to the whole-file lock.
    TokenFileLock(const std::string& tokenFile, const std::string& merchantId, Clock::time_point deadline);
    ~TokenFileLock();
    TokenFileLock(const TokenFileLock&) = delete;
    TokenFileLock& operator=(const TokenFileLock&) = delete;

    bool held() const { return held_; }
    // True when the lock file was there but another holder kept the lock
    // past the deadline.
    bool timedOut() const { return timedOut_; }
    // Throws Timeout when the wait timed out.
    void requireUnlessUnusable() const;

    // The byte of the lock file that stands for `merchantId`; never 0, the
    // byte of the whole-file lock.
    static long merchantByte(const std::string& merchantId);

private:
    void lock(long byte, Clock::time_point deadline);

    std::string path_;
    int fd_;
    bool held_;
    bool timedOut_;
};

}  // namespace zelconnector
}  // namespace tarvex

#endif
