#ifndef TARVEX_ZELCONNECTOR_ATOMICFILE_H
#define TARVEX_ZELCONNECTOR_ATOMICFILE_H

#include <string>

namespace tarvex {
namespace zelconnector {

// Replaces a small file's content atomically and durably: readers see either
// the old or the new content, and a full disk, an I/O error, a crash or a
// power cut never leaves half a file.
//
// The protocol: the text goes to a new file in the same folder, owner-only
// (0600) until it is complete; it is unnamed (O_TMPFILE) where the file system
// allows, else created under a fresh name with O_EXCL and O_NOFOLLOW. The
// writer holds an open file description lock on it for its whole life. The
// file is written, fsynced, given its name `<file>.XXXXXX` (six letters or
// digits) if it had none, renamed over the file, and the folder is fsynced so
// that the rename survives a power cut. A failure of any step is a failed
// store: nothing is retried on the same descriptor, the temporary is removed
// and the old file stays whole.
//
// A writer killed between naming its temporary and the rename leaves it
// behind: every replace first removes the temporaries of the same file whose
// lock no one holds (their writer is gone), so no copy of the content
// outlives the next store.
class AtomicFile {
public:
    enum class Mode {
        KEEP,        // the new file gets the old one's mode; owner-only when there was none
        OWNER_ONLY,  // the new file is always readable and writable by its owner only
    };

    // False when the file may not be written (read-only, a folder, a FIFO, a
    // symbolic link: none is followed), or a step of writing fails; the old
    // file then stays as it was. Only a failed fsync of the folder, after the
    // rename, leaves the new content in place while reporting false: it is
    // then visible but may not survive a power cut.
    static bool replace(const std::string& path, const std::string& text, Mode mode);

    // Removes the temporaries of `path` whose writer is gone; the number removed.
    static int sweep(const std::string& path);

    // True when `name` (a name within the folder of `path`) has the form of a
    // temporary of `path`.
    static bool isTemporaryOf(const std::string& path, const std::string& name);
};

}  // namespace zelconnector
}  // namespace tarvex

#endif
