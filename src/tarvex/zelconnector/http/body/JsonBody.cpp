#include "tarvex/zelconnector/http/body/JsonBody.h"

#include "tarvex/zelconnector/Logging.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <iterator>
#include <vector>

namespace tarvex {
namespace zelconnector {
namespace http {
namespace body {

namespace {

bool writeAll(int fd, const std::string& text) {
    const char* data = text.data();
    size_t left = text.size();
    while (left > 0) {
        ssize_t n = ::write(fd, data, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        left -= static_cast<size_t>(n);
    }
    return true;
}

// Writes `text` to a fresh file beside `path` and renames it over `path`, so
// readers see either the old or the new content, never a partial one.
// A file that may not be written (read-only, immutable, a folder) stays as it
// is, as it would for a write in place: the rename alone would not ask.
bool replaceFile(const std::string& path, const std::string& text) {
    const int existing = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (existing >= 0) {
        ::close(existing);
    } else if (errno != ENOENT) {
        return false;
    }
    std::vector<char> tmpl(path.begin(), path.end());
    static const char suffix[] = ".XXXXXX";
    tmpl.insert(tmpl.end(), suffix, suffix + sizeof(suffix));  // keeps the terminating zero
    int fd = ::mkostemp(tmpl.data(), O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    const std::string tmpPath(tmpl.data());
    struct stat info {};
    mode_t mode = (::stat(path.c_str(), &info) == 0) ? (info.st_mode & 07777) : 0600;
    bool ok = ::fchmod(fd, mode) == 0 && writeAll(fd, text) && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    if (ok && ::rename(tmpPath.c_str(), path.c_str()) == 0) {
        return true;
    }
    ::unlink(tmpPath.c_str());
    return false;
}

}  // namespace

bool JsonBody::encode(std::ostringstream& out) const {
    tarvex::tools::JsonFile document("");
    toJson(document);
    std::string text;
    bool ok = document.serialize(text, false);
    if (ok) {
        out << text;
    }
    return ok;
}

bool JsonBody::decode(std::istringstream& in) {
    tarvex::tools::JsonFile document("");
    if (!document.unserialize(in.str(), false)) {
        return false;
    }
    initFromJson(document);
    return true;
}

std::string JsonBody::getContentType() const { return "application/json"; }

void JsonBody::initFromJson(tarvex::tools::JsonFile& /*json*/) {}

void JsonBody::toJson(tarvex::tools::JsonFile& /*json*/) const {}

bool JsonBody::loadFile(std::string path, tarvex::tools::JsonFile& json) {
    std::ifstream file(path, std::ios::in | std::ios::binary);
    if (!file.is_open()) {
        ZEL_LOG(ZEL_LOG_ERROR, "JsonBody::loadFile unable to open file %s", path.c_str());
        return false;
    }
    std::string text;
    try {
        text.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    } catch (const std::ios_base::failure&) {
        // A path that opens but cannot be read (a folder, an I/O error) is
        // reported like one that does not open.
        ZEL_LOG(ZEL_LOG_ERROR, "JsonBody::loadFile unable to open file %s", path.c_str());
        return false;
    }
    file.close();
    if (text.empty()) {
        ZEL_LOG(ZEL_LOG_WARN, "JsonBody::loadFile file is empty");
        return true;
    }
    return json.unserialize(text, false);
}

bool JsonBody::saveFile(std::string path, tarvex::tools::JsonFile& json) {
    std::string text;
    if (!json.serialize(text, false)) {
        ZEL_LOG(ZEL_LOG_ERROR, "JsonBody::saveFile unable to serialize json");
        return false;
    }
    if (!replaceFile(path, text)) {
        ZEL_LOG(ZEL_LOG_ERROR, "JsonBody::saveFile unable to open file %s", path.c_str());
        return false;
    }
    return true;
}

bool JsonBody::isJsonContentType(const std::string& text) {
    tarvex::tools::JsonFile document("");
    return document.unserialize(text, false);
}

}  // namespace body
}  // namespace http
}  // namespace zelconnector
}  // namespace tarvex
