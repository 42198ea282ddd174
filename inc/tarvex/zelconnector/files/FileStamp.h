#ifndef TARVEX_ZELCONNECTOR_FILESTAMP_H
#define TARVEX_ZELCONNECTOR_FILESTAMP_H

#include <sys/stat.h>

#include <ctime>

namespace tarvex {
namespace zelconnector {

// What tells one version of a file from another without reading it: the
// file's device and inode, its size and its modification and change times.
// A write in place changes the times, a replacement the inode; the change
// time cannot be set by any process, so a write that restores the
// modification time still shows.
class FileStamp {
public:
    // How long before a read a file must have last changed for its stamp to
    // tell every later write apart: file systems keep times in clock ticks,
    // whole seconds or (FAT's modification time) two seconds, so a write
    // just after a read may get the very times the read saw.
    static constexpr time_t SETTLE_SECONDS = 3;

    FileStamp() = default;
    explicit FileStamp(const struct stat& info);

    // The clock of the file times (CLOCK_REALTIME).
    static struct timespec now();

    // True when the file had last changed at least SETTLE_SECONDS before
    // `readAt` (a time taken before the read): any later write then leaves
    // a change time later than this stamp's, and this stamp stands for the
    // text that was read.
    bool settledBefore(const struct timespec& readAt) const;

    bool valid() const { return valid_; }
    bool operator==(const FileStamp& other) const;
    bool operator!=(const FileStamp& other) const { return !(*this == other); }

private:
    bool valid_ = false;
    dev_t device_ = 0;
    ino_t inode_ = 0;
    off_t size_ = 0;
    struct timespec modified_ {};
    struct timespec changed_ {};
};

}  // namespace zelconnector
}  // namespace tarvex

#endif
