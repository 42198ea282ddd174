/*
 * Opens a regular file of at most MAX_BYTES and feeds it to libcurl as a POST body of declared
 * length. open checks the type and size on the descriptor it already opened, so the file that
 * passed the checks is the file that is later read. attach hands this object to libcurl as the
 * data of the read and seek callbacks, so it must stay alive until the transfer ends. read never
 * goes past the size measured at open, and seek moves the read position and the count of sent
 * bytes together.
 */
#include "tarvex/zelconnector/http/curl/UploadFile.h"

#include "tarvex/zelconnector/logging/Logging.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <utility>

namespace tarvex {
namespace zelconnector {
namespace http {

std::unique_ptr<UploadFile> UploadFile::open(const std::string& path) {
    // O_NONBLOCK keeps the open from waiting on a FIFO; the type check below then rejects it.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        ZEL_LOG(ZEL_LOG_ERROR, "Upload file %s can't be opened - errno %d", path.c_str(), errno);
        return nullptr;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ZEL_LOG(ZEL_LOG_ERROR, "Upload file %s is not a regular file", path.c_str());
        ::close(fd);
        return nullptr;
    }
    if (info.st_size > MAX_BYTES) {
        ZEL_LOG(ZEL_LOG_ERROR, "Upload file %s is larger than %ld bytes", path.c_str(), static_cast<long>(MAX_BYTES));
        ::close(fd);
        return nullptr;
    }
    // From here the FILE owns the descriptor; the descriptor is closed by hand only when fdopen
    // fails.
    FilePtr file(::fdopen(fd, "rb"));
    if (!file) {
        ::close(fd);
        return nullptr;
    }
    return std::unique_ptr<UploadFile>(new UploadFile(std::move(file), static_cast<curl_off_t>(info.st_size)));
}

// The file is opened and closed at once, so a later open of the same path can still fail.
bool UploadFile::acceptable(const std::string& path) { return open(path) != nullptr; }

bool UploadFile::attach(CURL* curl) {
    // The && chain stops at the first option libcurl refuses, leaving the earlier options set on
    // the handle.
    return curl_easy_setopt(curl, CURLOPT_POST, 1L) == CURLE_OK &&
           curl_easy_setopt(curl, CURLOPT_READFUNCTION, read) == CURLE_OK &&
           curl_easy_setopt(curl, CURLOPT_READDATA, this) == CURLE_OK &&
           curl_easy_setopt(curl, CURLOPT_SEEKFUNCTION, seek) == CURLE_OK &&
           curl_easy_setopt(curl, CURLOPT_SEEKDATA, this) == CURLE_OK &&
           curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, size_) == CURLE_OK;
}

size_t UploadFile::read(char* buffer, size_t size, size_t count, void* self) {
    auto* upload = static_cast<UploadFile*>(self);
    // Reads at most the bytes left of the declared size: with size_ 1000 and sent_ 900, a
    // 16384-byte buffer gets 100. Once sent_ reaches size_, wanted is 0, the read returns 0 and
    // the body ends.
    const size_t wanted = std::min(size * count, static_cast<size_t>(upload->size_ - upload->sent_));
    const size_t got = std::fread(buffer, 1, wanted, upload->file_.get());
    // A zero read without the error flag (end of file) returns 0; only a read error aborts the
    // transfer.
    if (got == 0 && std::ferror(upload->file_.get())) return CURL_READFUNC_ABORT;
    upload->sent_ += static_cast<curl_off_t>(got);
    return got;
}

// Lets libcurl rewind the body when it sends the request again on a new
// connection because a kept connection turned out to be closed.
int UploadFile::seek(void* self, curl_off_t offset, int origin) {
    auto* upload = static_cast<UploadFile*>(self);
    // Only absolute positions inside the file are served; libcurl is told any other request cannot
    // be done, rather than that it failed.
    if (origin != SEEK_SET || offset < 0 || offset > upload->size_) return CURL_SEEKFUNC_CANTSEEK;
    if (std::fseek(upload->file_.get(), static_cast<long>(offset), SEEK_SET) != 0) return CURL_SEEKFUNC_FAIL;
    upload->sent_ = offset;
    return CURL_SEEKFUNC_OK;
}

}  // namespace http
}  // namespace zelconnector
}  // namespace tarvex
