#include "tarvex/zelconnector/TokenStorage.h"

#include "tarvex/tools/JsonFile.h"
#include "tarvex/zelconnector/Logging.h"
#include "tarvex/zelconnector/TokenFileLock.h"
#include "tarvex/zelconnector/http/body/JsonBody.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace tarvex {
namespace zelconnector {

namespace {

constexpr mode_t FOLDER_MODE = 0700;
constexpr mode_t FILE_MODE = 0600;

// The modes are given explicitly instead of clearing the process-wide umask,
// which other threads of the host application may rely on meanwhile. The
// umask can only narrow the mode passed to mkdir/open, so nothing is ever
// wider than intended; chmod then restores the intended owner rights.
void createFolder(const std::string& folder) {
    if (::mkdir(folder.c_str(), FOLDER_MODE) == 0) {
        ::chmod(folder.c_str(), FOLDER_MODE);
    } else if (errno == EEXIST) {
        ZEL_LOG(ZEL_LOG_TRACE, "TokenStorage mkdir %s already exists", folder.c_str());
    } else {
        ZEL_LOG(ZEL_LOG_ERROR, "TokenStorage mkdir %s failed: %d", folder.c_str(), -1);
    }
}

// Creates the file when missing; an existing file keeps its content and mode.
void createFile(const std::string& file) {
    int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, FILE_MODE);
    if (fd >= 0) {
        ::fchmod(fd, FILE_MODE);
    } else if (errno == EEXIST) {
        fd = ::open(file.c_str(), O_RDWR | O_CLOEXEC);
    }
    if (fd < 0) {
        ZEL_LOG(ZEL_LOG_WARN, "TokenStorage can't open %s - errno %d", file.c_str(), errno);
        return;
    }
    ::close(fd);
}

}  // namespace

TokenStorage::TokenStorage(const std::string& path)
    : filePath_(path + PREFERENCES_FOLDER + PREFERENCES_FILE_NAME),
      cache_(std::make_shared<ParsedFileCache<Entries>>(filePath_)) {
    createFolder(path + PREFERENCES_FOLDER);
    createFile(filePath_);
}

bool TokenStorage::exist() {
    int fd = ::open(filePath_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    ::close(fd);
    return true;
}

models::TokenData TokenStorage::getToken(const std::string& merchantId) {
    std::shared_ptr<const Entries> entries = cache_->load([](tarvex::tools::JsonFile* document) {
        Entries read;
        read.loaded = document != nullptr;
        if (document == nullptr || !document->root().is_object()) return read;
        for (auto member = document->root().begin(); member != document->root().end(); ++member) {
            models::TokenData& token = read.tokens[member.key()];
            if (document->enterChild(member.key(), true)) {
                token.initFromJson(*document);
                document->exitChild();
            }
        }
        return read;
    });
    if (!entries->loaded) return models::TokenData();
    auto found = entries->tokens.find(merchantId);
    if (found == entries->tokens.end()) {
        ZEL_LOG(ZEL_LOG_TRACE, "getToken: %s does not exist", merchantId.c_str());
        return models::TokenData();
    }
    ZEL_LOG(ZEL_LOG_TRACE, "getToken: %s exist", merchantId.c_str());
    return found->second;
}

bool TokenStorage::storeToken(const std::string& merchantId, const models::TokenData& token) {
    // Read, change and replace under the whole-file lock, so that entries
    // other merchants store at the same time are not lost.
    const TokenFileLock lock(filePath_);
    tarvex::tools::JsonFile document("");
    // A missing or unparsable file starts a fresh document, and so does one
    // whose root is not an object: it cannot hold any merchant's entry.
    if (!http::body::JsonBody::loadFile(filePath_, document) || !document.root().is_object()) {
        document.unserialize("{}", false);
    }
    // A damaged entry that is not an object is replaced by the new one.
    if (document.enterChild(merchantId, true) || document.createObject(merchantId)) {
        token.toJson(document);
        document.exitChild();
    }
    http::body::JsonBody::saveFile(filePath_, document);
    return true;
}

}  // namespace zelconnector
}  // namespace tarvex
