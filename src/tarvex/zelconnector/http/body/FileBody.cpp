#include "tarvex/zelconnector/http/body/FileBody.h"

#include <fcntl.h>
#include <unistd.h>

#include <stdexcept>
#include <utility>

namespace tarvex {
namespace zelconnector {
namespace http {
namespace body {

namespace {

const char* const DEFAULT_FILE_NAME = "download";
const size_t MIN_BASE_LENGTH = 3;

// Copies everything from the current position of `in` to `out`; false when
// writing fails. Unlike `out << in.rdbuf()` an empty input is no failure.
bool copyStream(std::istream& in, std::ostream& out) {
    char buffer[64 * 1024];
    while (in.read(buffer, sizeof(buffer)) || in.gcount() > 0) {
        if (!out.write(buffer, in.gcount())) return false;
    }
    return true;
}

// Creates `path` readable by its owner only when it does not exist yet; the
// mode of an existing file is left alone.
bool createPrivate(const std::string& path, bool truncate) {
    const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | (truncate ? O_TRUNC : 0);
    const int fd = ::open(path.c_str(), flags, 0600);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

std::string fileNameFrom(const std::string& disposition) {
    static const std::string key = "filename=";
    const size_t start = disposition.find(key);
    if (start == std::string::npos) return DEFAULT_FILE_NAME;
    std::string name;
    // Quotes and control characters are dropped: a zero byte would end the
    // name early for open(2), which could then see "folder/.." or "folder/".
    for (char c : disposition.substr(start + key.size())) {
        const auto byte = static_cast<unsigned char>(c);
        if (c != '"' && byte >= 0x20 && byte != 0x7f) name += c;
    }
    name = name.substr(0, name.find(';'));
    const size_t separator = name.find_last_of("/\\");
    if (separator != std::string::npos) name = name.substr(separator + 1);
    return name;
}

}  // namespace

FileBody::FileBody(std::string path) : filePath_(std::move(path)) {
    fileStream_.open(filePath_, std::ios::in | std::ios::binary);
    if (!fileStream_.is_open()) {
        throw std::runtime_error("Could not open file: " + filePath_);
    }
    fileStream_.seekg(0, std::ios::end);
    const std::streamoff size = fileStream_.tellg();
    fileSize_ = size > 0 ? static_cast<long>(size) : 0;
    fileStream_.seekg(0, std::ios::beg);
}

FileBody::FileBody(std::string folder, const std::map<std::string, std::string>& headers)
    : filePath_(downloadPath(folder, headers)) {
    if (!createPrivate(filePath_, true)) {
        throw std::runtime_error("Could not open file for writing: " + filePath_);
    }
}

FileBody::~FileBody() {
    if (fileStream_.is_open()) fileStream_.close();
    if (fileOutStream_.is_open()) fileOutStream_.close();
}

FileBody* FileBody::fromFile(std::string path) { return new FileBody(std::move(path)); }

// The name comes from the server: only its last path component is used, so it
// always lands directly inside `folder`.
std::string FileBody::downloadPath(const std::string& folder, const std::map<std::string, std::string>& headers) {
    const auto header = headers.find("Content-Disposition");
    const std::string name = fileNameFrom(header != headers.end() ? header->second : "");
    const size_t dot = name.rfind('.');
    std::string base = dot == std::string::npos ? name : name.substr(0, dot);
    const std::string extension = dot == std::string::npos ? "" : name.substr(dot);
    if (base.size() < MIN_BASE_LENGTH) base = DEFAULT_FILE_NAME;
    return folder + "/" + base + extension;
}

const std::string FileBody::contentType() const { return "application/octet-stream"; }

bool FileBody::encode(std::ostringstream& out) const {
    if (!fileStream_.is_open()) return false;
    fileStream_.clear();
    fileStream_.seekg(0, std::ios::beg);
    return copyStream(fileStream_, out);
}

bool FileBody::decode(std::istringstream& in) {
    if (!createPrivate(filePath_, false)) return false;
    fileOutStream_.open(filePath_, std::ios::out | std::ios::binary | std::ios::trunc);
    if (!fileOutStream_.is_open()) return false;
    bool ok = copyStream(in, fileOutStream_);
    fileOutStream_.close();
    return ok && !fileOutStream_.fail();
}

long FileBody::contentLength() const { return fileSize_; }

bool FileBody::isRepeatable() const { return true; }

bool FileBody::isStreaming() const { return false; }

void FileBody::writeTo(std::ostream& out) {
    if (!fileStream_.is_open()) {
        throw std::runtime_error("File stream is not open");
    }
    fileStream_.clear();
    fileStream_.seekg(0, std::ios::beg);
    copyStream(fileStream_, out);
}

std::string FileBody::getFilePath() const { return filePath_; }

}  // namespace body
}  // namespace http
}  // namespace zelconnector
}  // namespace tarvex
