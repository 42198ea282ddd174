#ifndef TARVEX_ZELCONNECTOR_HTTP_UPLOADFILE_H
#define TARVEX_ZELCONNECTOR_HTTP_UPLOADFILE_H

#include "tarvex/zelconnector/http/curl/CurlHandles.h"

#include <curl/curl.h>

#include <memory>
#include <string>

namespace tarvex {
namespace zelconnector {
namespace http {

// A file whose bytes are sent as a request body (a receipt): a regular file of
// at most MAX_BYTES. It is opened without waiting (a FIFO would block until
// someone writes to it), checked on the opened descriptor and sent from it
// with its size declared. A symbolic link is followed: the caller names its
// own files.
class UploadFile {
public:
    static constexpr curl_off_t MAX_BYTES = 32 * 1024 * 1024;

    // The opened file, or null when `path` cannot be opened or is no regular
    // file of at most MAX_BYTES (the reason is logged).
    static std::unique_ptr<UploadFile> open(const std::string& path);
    // True when open would accept `path`.
    static bool acceptable(const std::string& path);

    // Makes the file the body of the transfer: read from here, its length declared.
    // False when libcurl refuses one of the options.
    bool attach(CURL* curl);
    curl_off_t size() const { return size_; }

private:
    UploadFile(FilePtr file, curl_off_t size) : file_(std::move(file)), size_(size) {}
    static size_t read(char* buffer, size_t size, size_t count, void* self);
    static int seek(void* self, curl_off_t offset, int origin);

    FilePtr file_;
    curl_off_t size_;
    curl_off_t sent_ = 0;  // never more than size_, should the file grow meanwhile
};

}  // namespace http
}  // namespace zelconnector
}  // namespace tarvex

#endif
