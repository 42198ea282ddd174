#ifndef TARVEX_ZELCONNECTOR_TOKENSTORAGE_H
#define TARVEX_ZELCONNECTOR_TOKENSTORAGE_H

#include "tarvex/zelconnector/files/ParsedFileCache.h"
#include "tarvex/zelconnector/models/TokenData.h"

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
    // Writes the merchant's entry and keeps every other member of the file.
    // The file is replaced atomically, so a failed save leaves it as it was.
    bool storeToken(const std::string& merchantId, const models::TokenData& token);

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

    std::string folderPath_;
    std::string filePath_;
    std::shared_ptr<ParsedFileCache<Entries>> cache_;
};

}  // namespace zelconnector
}  // namespace tarvex

#endif
