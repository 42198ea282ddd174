#include "tarvex/zelconnector/TokenStorage.h"

#include "tarvex/tools/JsonFile.h"
#include "tarvex/zelconnector/call/RecordFailure.h"
#include "tarvex/zelconnector/credentials/TokenFileLock.h"
#include "tarvex/zelconnector/exception/Exception.h"
#include "tarvex/zelconnector/files/OwnedPath.h"
#include "tarvex/zelconnector/http/body/JsonBody.h"
#include "tarvex/zelconnector/http/policy/TransferLimits.h"
#include "tarvex/zelconnector/logging/Logging.h"
#include "zel_connector.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace tarvex {
namespace zelconnector {

namespace {

using State = OwnedPath::State;

// The modes are given explicitly instead of clearing the process-wide umask,
// which other threads of the host application may rely on meanwhile. The
// umask can only narrow the mode passed to mkdir/open, so nothing is ever
// wider than intended; chmod then restores the intended owner rights.
void createFolder(const std::string& folder) {
    if (::mkdir(folder.c_str(), OwnedPath::FOLDER_MODE) == 0) {
        ::chmod(folder.c_str(), OwnedPath::FOLDER_MODE);
    } else if (errno == EEXIST) {
        ZEL_LOG(ZEL_LOG_TRACE, "TokenStorage mkdir %s already exists", folder.c_str());
    } else {
        ZEL_LOG(ZEL_LOG_ERROR, "TokenStorage mkdir %s failed: %d", folder.c_str(), -1);
    }
}

// Creates the file when missing; an existing file keeps its content. A
// symbolic link in its place is never followed.
void createFile(const std::string& file) {
    int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, OwnedPath::FILE_MODE);
    if (fd >= 0) {
        ::fchmod(fd, OwnedPath::FILE_MODE);
    } else if (errno == EEXIST) {
        fd = ::open(file.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    }
    if (fd < 0) {
        ZEL_LOG(ZEL_LOG_WARN, "TokenStorage can't open %s - errno %d", file.c_str(), errno);
        return;
    }
    ::close(fd);
}

[[noreturn]] void refuse(const char* what, const std::string& path) {
    const std::string message = std::string(what) + " " + path + " belongs to another user";
    ZEL_LOG(ZEL_LOG_ERROR, "TokenStorage %s", message.c_str());
    throw RecordFailure(exception::Exception(message, EC_EXCEPTION));
}

}  // namespace

TokenStorage::TokenStorage(const std::string& path)
    : folderPath_(path + PREFERENCES_FOLDER),
      filePath_(folderPath_ + PREFERENCES_FILE_NAME),
      cache_(std::make_shared<ParsedFileCache<Entries>>(filePath_)) {
    createFolder(folderPath_);
    if (OwnedPath::folder(folderPath_) != State::FOREIGN) {
        createFile(filePath_);
    }
}

bool TokenStorage::usable() const {
    struct stat file {};
    return usable(file);
}

bool TokenStorage::usable(struct stat& file) const {
    const State folder = OwnedPath::folder(folderPath_);
    if (folder == State::FOREIGN) refuse("Token folder", folderPath_);
    if (folder != State::OWNED) return false;
    const State state = OwnedPath::file(filePath_, file);
    if (state == State::FOREIGN) refuse("Token file", filePath_);
    return state == State::OWNED || state == State::MISSING;
}

bool TokenStorage::openable() const {
    int fd = ::open(filePath_.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) {
        return false;
    }
    ::close(fd);
    return true;
}

bool TokenStorage::exist() { return usable() && openable(); }

models::TokenData TokenStorage::getToken(const std::string& merchantId) {
    struct stat file {};
    if (!usable(file)) return models::TokenData();
    return lookUp(merchantId, file);
}

bool TokenStorage::storedToken(const std::string& merchantId, models::TokenData& token) {
    token = models::TokenData();
    struct stat file {};
    if (!usable(file)) return false;
    // A file read whole at its present status could be opened then.
    if (!cache_->unchanged(file) && !openable()) return false;
    token = lookUp(merchantId, file);
    return true;
}

models::TokenData TokenStorage::lookUp(const std::string& merchantId, const struct stat& file) {
    auto parse = [](tarvex::tools::JsonFile* document) {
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
    };
    // A missing file has no inode: its status matches no stamp.
    std::shared_ptr<const Entries> entries = file.st_ino != 0 ? cache_->load(parse, file) : cache_->load(parse);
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
    return storeToken(
        merchantId, token,
        std::chrono::steady_clock::now() + std::chrono::milliseconds(http::TransferLimits().callTimeoutMs));
}

bool TokenStorage::storeToken(const std::string& merchantId, const models::TokenData& token,
                              std::chrono::steady_clock::time_point deadline) {
    // A cleanup may have removed the folder since this storage was made.
    if (OwnedPath::folder(folderPath_) == State::MISSING) createFolder(folderPath_);
    if (!usable()) return true;  // nothing can be kept, as when the save fails
    // Read, change and replace under the whole-file lock, so that entries
    // other merchants store at the same time are not lost; never without it.
    const TokenFileLock lock(filePath_, deadline);
    lock.requireUnlessUnusable();
    if (!lock.held()) return true;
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
    http::body::JsonBody::saveFile(filePath_, document, AtomicFile::Mode::OWNER_ONLY);
    return true;
}

}  // namespace zelconnector
}  // namespace tarvex
