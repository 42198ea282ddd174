#include "tarvex/zelconnector/files/AtomicFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#ifdef FIU_ENABLE
#  include <fiu.h>
#endif

#include <cerrno>
#include <cstring>
#include <ctime>
#include <memory>

namespace tarvex {
namespace zelconnector {

namespace {

constexpr mode_t PRIVATE_MODE = 0600;
constexpr int NAME_ATTEMPTS = 100;
constexpr size_t SUFFIX_LENGTH = 6;
const char LETTERS[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

// True, with errno set, when a fault test injects a failure at `point`
// (the errno is the injected value); never in the library as shipped.
bool injected(const char* point) {
#ifdef FIU_ENABLE
    const int error = fiu_fail(point);
    if (error == 0) return false;
    errno = error;
    return true;
#else
    static_cast<void>(point);
    return false;
#endif
}

// Owns one descriptor; closing releases the file description lock.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

std::string folderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string baseOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool writeAll(int fd, const std::string& text) {
    const char* data = text.data();
    size_t left = text.size();
    while (left > 0) {
        const ssize_t n = (injected("zelconnector/files/write") ? -1 : ::write(fd, data, left));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        left -= static_cast<size_t>(n);
    }
    return true;
}

// Six random letters or digits.
std::string randomSuffix() {
    unsigned char bytes[SUFFIX_LENGTH] = {};
    if (::getrandom(bytes, sizeof(bytes), 0) != static_cast<ssize_t>(sizeof(bytes))) {
        const auto seed = static_cast<unsigned long>(::getpid()) ^ static_cast<unsigned long>(::time(nullptr));
        for (size_t i = 0; i < sizeof(bytes); ++i) bytes[i] = static_cast<unsigned char>(seed >> (i * 5));
    }
    std::string suffix;
    for (unsigned char byte : bytes) suffix += LETTERS[byte % (sizeof(LETTERS) - 1)];
    return suffix;
}

// An exclusive lock on the whole file for as long as `fd` stays open; the
// mark of a temporary whose writer is alive.
bool lockWhole(int fd) {
    struct flock region {};
    region.l_type = F_WRLCK;
    region.l_whence = SEEK_SET;
    return ::fcntl(fd, F_OFD_SETLK, &region) == 0;
}

bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// A file without a name in the folder of `path`, locked; -1 where the file
// system cannot make one.
int createUnnamed(const std::string& path) {
    if (injected("zelconnector/files/tmpfile")) return -1;
    const int fd = ::open(folderOf(path).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, PRIVATE_MODE);
    if (fd >= 0 && !lockWhole(fd)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// A new file beside `path` under a fresh name, created here and by no one else
// (O_EXCL), never through a symbolic link, and locked; -1 when none could be
// made. A sweep may remove it between its creation and the lock: it is then
// made again.
int createNamed(const std::string& path, std::string& name) {
    for (int attempt = 0; attempt < NAME_ATTEMPTS; ++attempt) {
        name = path + "." + randomSuffix();
        const int fd = (injected("zelconnector/files/open")
                            ? -1
                            : ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, PRIVATE_MODE));
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return -1;
        }
        struct stat opened {};
        struct stat named {};
        if (lockWhole(fd) && ::fstat(fd, &opened) == 0 && ::lstat(name.c_str(), &named) == 0 &&
            sameFile(opened, named)) {
            return fd;
        }
        ::close(fd);
    }
    return -1;
}

// Gives the unnamed file `fd` a fresh temporary name beside `path`.
bool nameUnnamed(int fd, const std::string& path, std::string& name) {
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    for (int attempt = 0; attempt < NAME_ATTEMPTS; ++attempt) {
        name = path + "." + randomSuffix();
        if ((injected("zelconnector/files/link")
                 ? -1
                 : ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW)) == 0) {
            return true;
        }
        if (errno != EEXIST) break;
    }
    name.clear();
    return false;
}

bool syncFolder(const std::string& path) {
    const Descriptor folder(::open(folderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return folder.get() >= 0 && (injected("zelconnector/files/dirsync") ? -1 : ::fsync(folder.get())) == 0;
}

// The mode of the new file, or false when the old one may not be written.
bool modeFor(const std::string& path, AtomicFile::Mode mode, mode_t& newMode) {
    // A file that may not be written stays as it is, as it would for a write
    // in place: the rename alone would not ask.
    newMode = PRIVATE_MODE;
    const Descriptor existing(::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
    if (existing.get() < 0) return errno == ENOENT;
    struct stat info {};
    if (mode == AtomicFile::Mode::KEEP && ::fstat(existing.get(), &info) == 0) newMode = info.st_mode & 07777;
    return true;
}

// Writes the complete temporary `fd` (`name` when it has one already) and
// renames it over `path`.
bool complete(int fd, const std::string& path, std::string& name, const std::string& text, mode_t newMode) {
    if (!writeAll(fd, text) || (injected("zelconnector/files/fsync") ? -1 : ::fsync(fd)) != 0) return false;
    if (name.empty() && !nameUnnamed(fd, path, name)) return false;
    if (newMode != PRIVATE_MODE && ::fchmod(fd, newMode) != 0) return false;
    return (injected("zelconnector/files/rename") ? -1 : ::rename(name.c_str(), path.c_str())) == 0;
}

// Removes the temporary `name` in `folder` when its writer is gone: no one
// holds its lock.
bool removeStale(int folder, const char* name) {
    const Descriptor fd(::openat(folder, name, O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat opened {};
    struct stat named {};
    if (fd.get() < 0 || ::fstat(fd.get(), &opened) != 0 || !S_ISREG(opened.st_mode) || opened.st_uid != ::geteuid() ||
        !lockWhole(fd.get())) {
        return false;
    }
    // Still the same file under that name: not replaced since it was opened.
    if (::fstatat(folder, name, &named, AT_SYMLINK_NOFOLLOW) != 0 || !sameFile(opened, named)) return false;
    return ::unlinkat(folder, name, 0) == 0;
}

}  // namespace

bool AtomicFile::isTemporaryOf(const std::string& path, const std::string& name) {
    const std::string base = baseOf(path);
    if (name.size() != base.size() + 1 + SUFFIX_LENGTH || name.compare(0, base.size(), base) != 0 ||
        name[base.size()] != '.') {
        return false;
    }
    return name.find_first_not_of(LETTERS, base.size() + 1) == std::string::npos;
}

int AtomicFile::sweep(const std::string& path) {
    const std::unique_ptr<DIR, int (*)(DIR*)> folder(::opendir(folderOf(path).c_str()), ::closedir);
    if (!folder) return 0;
    int removed = 0;
    // readdir64: a 32-bit build's plain readdir fails with EOVERFLOW where the
    // file system hands out 64-bit directory offsets (ext4 under a 64-bit
    // kernel, as with an emulated terminal), which would end the sweep early.
    while (const struct dirent64* entry = ::readdir64(folder.get())) {
        if (isTemporaryOf(path, entry->d_name) && removeStale(::dirfd(folder.get()), entry->d_name)) ++removed;
    }
    return removed;
}

bool AtomicFile::replace(const std::string& path, const std::string& text, Mode mode) {
    mode_t newMode = PRIVATE_MODE;
    if (!modeFor(path, mode, newMode)) return false;
    sweep(path);
    std::string name;
    int created = createUnnamed(path);
    if (created < 0) created = createNamed(path, name);
    const Descriptor fd(created);
    if (fd.get() < 0) return false;
    if (!complete(fd.get(), path, name, text, newMode)) {
        if (!name.empty()) ::unlink(name.c_str());
        return false;
    }
    return syncFolder(path);
}

}  // namespace zelconnector
}  // namespace tarvex
