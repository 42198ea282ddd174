/*
 * Checks that folders and files belong to the process's effective user before they are used, and
 * narrows their permission bits to the allowed mode. folder follows symbolic links through stat.
 * file uses lstat, so a link is judged as the link itself and never counts as OWNED. open refuses
 * a parent folder owned by someone else, does not follow a final link, and then checks the owner
 * of the descriptor it got.
 */
#include "tarvex/zelconnector/files/OwnedPath.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace tarvex {
namespace zelconnector {

namespace {

using State = OwnedPath::State;

bool ownedByUs(const struct stat& info) { return info.st_uid == ::geteuid(); }

// Clears the rights of group and others, and any right beyond `allowed`.
void tighten(const std::string& path, const struct stat& info, mode_t allowed) {
    // Example: mode 0644 with allowed 0600 leaves 0044 outside it, so chmod sets 0600; a failed
    // chmod is not reported.
    const mode_t mode = info.st_mode & 07777;
    if ((mode & ~allowed) != 0) ::chmod(path.c_str(), mode & allowed);
}

std::string folderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    // Example: "/a/b" gives "/a", "/b" gives "/", and "b" gives ".".
    return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

State OwnedPath::folder(const std::string& path) {
    struct stat info {};
    // ENOENT maps to MISSING; every other stat failure maps to UNUSABLE.
    if (::stat(path.c_str(), &info) != 0) return errno == ENOENT ? State::MISSING : State::UNUSABLE;
    if (!ownedByUs(info)) return State::FOREIGN;
    if (!S_ISDIR(info.st_mode)) return State::UNUSABLE;
    tighten(path, info, FOLDER_MODE);
    return State::OWNED;
}

State OwnedPath::file(const std::string& path) {
    struct stat info {};
    return file(path, info);
}

State OwnedPath::file(const std::string& path, struct stat& info) {
    info = {};
    if (::lstat(path.c_str(), &info) != 0) return errno == ENOENT ? State::MISSING : State::UNUSABLE;
    if (!ownedByUs(info)) return State::FOREIGN;
    if (!S_ISREG(info.st_mode)) return State::UNUSABLE;
    tighten(path, info, FILE_MODE);
    return State::OWNED;
}

int OwnedPath::open(const std::string& path, int flags, mode_t mode) {
    struct stat info {};
    // A folder that cannot be stat-ed does not stop the open here.
    if (::stat(folderOf(path).c_str(), &info) == 0 && !ownedByUs(info)) {
        errno = EPERM;
        return -1;
    }
    const int fd = ::open(path.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, mode);
    // The owner is checked on the descriptor, so the file that was actually opened is the one that
    // counts.
    if (fd >= 0 && ::fstat(fd, &info) == 0 && !ownedByUs(info)) {
        ::close(fd);
        errno = EPERM;
        return -1;
    }
    return fd;
}

}  // namespace zelconnector
}  // namespace tarvex
