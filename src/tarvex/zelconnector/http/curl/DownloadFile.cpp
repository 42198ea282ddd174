#include "tarvex/zelconnector/http/curl/DownloadFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarvex {
namespace zelconnector {
namespace http {

std::FILE* DownloadFile::create(const std::string& path) {
    ::unlink(path.c_str());
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return nullptr;
    // The mode given to open is narrowed by the umask; the owner needs both rights.
    std::FILE* file = ::fchmod(fd, 0600) == 0 ? ::fdopen(fd, "wb") : nullptr;
    if (file == nullptr) {
        ::close(fd);
        ::unlink(path.c_str());
    }
    return file;
}

}  // namespace http
}  // namespace zelconnector
}  // namespace tarvex
