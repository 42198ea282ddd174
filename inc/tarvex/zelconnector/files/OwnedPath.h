#ifndef TARVEX_ZELCONNECTOR_OWNEDPATH_H
#define TARVEX_ZELCONNECTOR_OWNEDPATH_H

#include <sys/stat.h>
#include <sys/types.h>

#include <string>

namespace tarvex {
namespace zelconnector {

// The rule for the folders and files in which the library keeps credentials:
// it uses only those that belong to the user it runs as, and takes every right
// of group and others away from them. Rights the owner took away stay away (a
// read-only file stays read-only); nothing that belongs to another user is
// changed, read or written.
class OwnedPath {
public:
    enum class State {
        MISSING,   // nothing there
        OWNED,     // this user's own: usable
        FOREIGN,   // another user's: never read or written
        UNUSABLE,  // not what was asked for (a link in place of a file, a folder in place of a file)
    };

    static constexpr mode_t FOLDER_MODE = 0700;
    static constexpr mode_t FILE_MODE = 0600;

    // An existing folder; a symbolic link to one counts as the folder it leads to.
    static State folder(const std::string& path);
    // An existing file, never followed through a symbolic link.
    static State file(const std::string& path);
    // The same, with `info` the file's lstat(2) when one was there.
    static State file(const std::string& path, struct stat& info);
    // open(2) of `path` without following a symbolic link; fails with EPERM
    // when the folder holding it or the file itself belongs to another user.
    static int open(const std::string& path, int flags, mode_t mode);
};

}  // namespace zelconnector
}  // namespace tarvex

#endif
