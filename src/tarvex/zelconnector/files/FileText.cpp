/*
 * Reads a whole file into a string and fails when the file holds more than a byte limit. The
 * four-argument form also hands back the stat of the opened descriptor. The buffer starts at the
 * reported size plus one byte, so the end of file is seen without a further resize. It then
 * doubles, but never past limit plus one.
 */
#include "tarvex/zelconnector/files/FileText.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace tarvex {
namespace zelconnector {

bool FileText::read(const std::string& path, std::string& text, size_t limit) {
    struct stat info {};
    return read(path, text, info, limit);
}

bool FileText::read(const std::string& path, std::string& text, struct stat& info, size_t limit) {
    text.clear();
    info = {};
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    // If fstat fails, info stays zeroed and the buffer starts at a single byte.
    if (::fstat(fd, &info) != 0) info = {};
    // The size is only a hint for the buffer: the file may change meanwhile.
    const size_t expected = info.st_size > 0 ? static_cast<size_t>(info.st_size) : 0;
    // Example: a 10-byte file with limit 100 gets an 11-byte buffer; the first read returns 10 and
    // the next returns 0, which ends the loop.
    text.resize(std::min(expected, limit) + 1);
    size_t done = 0;
    bool ok = true;
    while (true) {
        if (done == text.size()) {
            // A full buffer of limit plus one bytes proves the file holds more than limit.
            if (text.size() > limit) {
                ok = false;  // more than the limit
                break;
            }
            text.resize(std::min(text.size() * 2, limit + 1));
        }
        const ssize_t n = ::read(fd, &text[done], text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) ok = false;
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    ::close(fd);
    // On failure the text is emptied; on success it is cut to the bytes actually read.
    text.resize(ok ? done : 0);
    return ok;
}

}  // namespace zelconnector
}  // namespace tarvex
