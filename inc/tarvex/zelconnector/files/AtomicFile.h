#ifndef TARVEX_ZELCONNECTOR_ATOMICFILE_H
#define TARVEX_ZELCONNECTOR_ATOMICFILE_H

#include <string>

namespace tarvex {
namespace zelconnector {

// Replaces a small file's content atomically: the text goes to a fresh file
// beside it, which is then renamed over it, so readers see either the old or
// the new content and a full disk or a crash never leaves half a file.
class AtomicFile {
public:
    enum class Mode {
        KEEP,        // the new file gets the old one's mode; owner-only when there was none
        OWNER_ONLY,  // the new file is always readable and writable by its owner only
    };

    // False when the file may not be written (read-only, a folder, a FIFO, a
    // symbolic link: none is followed), or writing fails; the old file then
    // stays as it was.
    static bool replace(const std::string& path, const std::string& text, Mode mode);
};

}  // namespace zelconnector
}  // namespace tarvex

#endif
