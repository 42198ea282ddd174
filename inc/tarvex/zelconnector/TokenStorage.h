#ifndef TARVEX_ZELCONNECTOR_TOKENSTORAGE_H
#define TARVEX_ZELCONNECTOR_TOKENSTORAGE_H

#include "tarvex/zelconnector/files/ParsedFileCache.h"
#include "tarvex/zelconnector/models/TokenData.h"

#include <sys/stat.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>

namespace tarvex {
namespace zelconnector {

// The token file under an application's data directory: one JSON member per
// merchant identifier, each holding that merchant's TokenData. The file holds
// bearer and refresh tokens, so its folder is created 0700 and the file 0600;
// existing ones lose every right of group and others on each use, and a new
// version of the file is always 0600. A folder or file that belongs to another
// user is neither read nor written: every operation then throws an "Exception"
// error record (code 15) as std::runtime_error.
class TokenStorage {
public:
    static constexpr const char PREFERENCES_FOLDER[] = "/ZEL_TMP";
    static constexpr const char PREFERENCES_FILE_NAME[] = "/p720_services.json";

    // Creates the folder and an empty token file when they are missing.
    // Failures are logged only: exist() then reports false. Nothing is
    // created in a folder of another user.
    explicit TokenStorage(const std::string& path);

    // True when the token file can be opened for reading.
    bool exist();
    // The merchant's stored record, or an empty one (all flags false, expiry 0).
    models::TokenData getToken(const std::string& merchantId);
    // exist() and getToken() at once, the folder and file checked once: false
    // (and an empty record) when exist() would be false, else true with the
    // record getToken() would give. The file is not opened again while it is
    // the one last read (ParsedFileCache).
    bool storedToken(const std::string& merchantId, models::TokenData& token);
    // Writes the merchant's entry and keeps every other member of the file,
    // under the whole-file lock (TokenFileLock), waited for until the running
    // call's deadline. The file is replaced atomically and durably
    // (AtomicFile), so a failed save leaves it as it was. A folder removed
    // meanwhile is made again (0700). Returns true: a file that cannot be
    // written (nor its lock file) is reported by the log only, and the
    // tokens then live in the caller's record only. Throws
    // TokenFileLock::Timeout when the lock was not free in time.
    bool storeToken(const std::string& merchantId, const models::TokenData& token);
    // The same, with the lock waited for until `deadline`.
    bool storeToken(const std::string& merchantId, const models::TokenData& token,
                    std::chrono::steady_clock::time_point deadline);

    // The full name of the token file.
    const std::string& filePath() const { return filePath_; }

private:
    // The entries of the file's current text, by merchant identifier. Copies
    // of this storage share them.
    struct Entries {
        bool loaded = false;  // the file parsed as JSON
        std::map<std::string, models::TokenData> tokens;
    };

    // Throws when the folder or file belongs to another user; true when both
    // are this user's (the file may be missing) and may be used.
    bool usable() const;
    // The same, with `file` the token file's lstat(2) (zero when missing).
    bool usable(struct stat& file) const;
    // The file can be opened for reading.
    bool openable() const;
    // The merchant's record in the file whose status `file` was just taken.
    models::TokenData lookUp(const std::string& merchantId, const struct stat& file);

    std::string folderPath_;
    std::string filePath_;
    std::shared_ptr<ParsedFileCache<Entries>> cache_;
};

}  // namespace zelconnector
}  // namespace tarvex

#endif
