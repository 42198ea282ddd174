#ifndef ZELTEST_LOCKPROBE_H
#define ZELTEST_LOCKPROBE_H

#include <fcntl.h>
#include <unistd.h>

#include <string>

namespace zeltest {

// True when some open file description holds
// a lock on the bytes [start, start + length) of `path`; a length of 0 reaches
// to the end of the file. What another process on the path would find.
inline bool bytesLocked(const std::string& path, long start, long length = 1) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return false;
    struct flock probe {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    probe.l_start = static_cast<off_t>(start);
    probe.l_len = static_cast<off_t>(length);
    const bool locked = ::fcntl(fd, F_OFD_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
    ::close(fd);
    return locked;
}

}  // namespace zeltest

#endif
