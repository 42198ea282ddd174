#ifndef TARVEX_ZELCONNECTOR_FILETEXT_H
#define TARVEX_ZELCONNECTOR_FILETEXT_H

#include <sys/stat.h>

#include <cstddef>
#include <string>

namespace tarvex {
namespace zelconnector {

// Reads a whole small file with plain system calls: the library reads its
// parameters and token files on every call, and a file stream's set-up would
// cost more than the read itself.
class FileText {
public:
    static constexpr size_t DEFAULT_LIMIT = 1024 * 1024;

    // False when the file cannot be opened or read, or holds more than `limit` bytes.
    static bool read(const std::string& path, std::string& text, size_t limit = DEFAULT_LIMIT);
    // The same; `info` gets the file's status as it was opened (before the read).
    static bool read(const std::string& path, std::string& text, struct stat& info, size_t limit = DEFAULT_LIMIT);
};

}  // namespace zelconnector
}  // namespace tarvex

#endif
