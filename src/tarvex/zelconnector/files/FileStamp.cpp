/*
 * Records a file's device, inode, size and modification and status-change times from a stat
 * result, so that two readings of a file can be compared and a reading can be judged settled.
 * settledBefore requires both times to be at least SETTLE_SECONDS older than the read time.
 * Equality requires both stamps to be valid and every recorded field to match.
 */
#include "tarvex/zelconnector/files/FileStamp.h"

namespace tarvex {
namespace zelconnector {

namespace {

bool same(const struct timespec& a, const struct timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

// At least `seconds` before `later`; whole seconds are enough for the margin.
bool before(const struct timespec& earlier, const struct timespec& later, time_t seconds) {
    // Example with seconds 2: earlier 10 s + 500000000 ns against later 12 s + 700000000 ns gives
    // 12 == 12 and 500000000 <= 700000000, so true; a later time of 12 s + 400000000 ns gives
    // false.
    return earlier.tv_sec + seconds < later.tv_sec ||
           (earlier.tv_sec + seconds == later.tv_sec && earlier.tv_nsec <= later.tv_nsec);
}

}  // namespace

FileStamp::FileStamp(const struct stat& info)
    : valid_(true),
      device_(info.st_dev),
      inode_(info.st_ino),
      size_(info.st_size),
      modified_(info.st_mtim),
      changed_(info.st_ctim) {}

struct timespec FileStamp::now() {
    struct timespec time {};
    clock_gettime(CLOCK_REALTIME, &time);
    return time;
}

// Both times must pass, since either one changing can mean the file is still being written.
bool FileStamp::settledBefore(const struct timespec& readAt) const {
    return valid_ && before(modified_, readAt, SETTLE_SECONDS) && before(changed_, readAt, SETTLE_SECONDS);
}

// A stamp whose valid_ is false compares unequal to every stamp, itself included.
bool FileStamp::operator==(const FileStamp& other) const {
    return valid_ && other.valid_ && device_ == other.device_ && inode_ == other.inode_ && size_ == other.size_ &&
           same(modified_, other.modified_) && same(changed_, other.changed_);
}

}  // namespace zelconnector
}  // namespace tarvex
