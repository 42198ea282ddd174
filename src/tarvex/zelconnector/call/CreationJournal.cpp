/*
 * Gives each creation request an idempotency key and keeps it in a JSON journal file beside an
 * owner-only secret. Resending the same merchant and message then reuses the key. open takes the
 * file lock, loads the entries, digests the pair with an HMAC keyed by the secret, and either
 * reuses a matching entry's key or adds a new one. settle removes that entry under the lock once
 * the answer is final. Any journal failure is logged, and the request goes ahead with a fresh,
 * unjournaled key.
 */
#include "tarvex/zelconnector/call/CreationJournal.h"

#include "tarvex/tools/JsonFile.h"
#include "tarvex/zelconnector/call/IdempotencyKey.h"
#include "tarvex/zelconnector/credentials/TokenFileLock.h"
#include "tarvex/zelconnector/files/AtomicFile.h"
#include "tarvex/zelconnector/files/FileText.h"
#include "tarvex/zelconnector/files/OwnedPath.h"
#include "tarvex/zelconnector/logging/Logging.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>

namespace tarvex {
namespace zelconnector {

using tarvex::tools::JsonFile;

namespace {

// A journal operation is a few small file operations: a longer wait means a
// stuck holder, and the creation goes ahead without the lock.
const int LOCK_WAIT_SECONDS = 5;
// The secret is stored as hex, so a valid secret file holds exactly twice this many characters.
const size_t SECRET_BYTES = 32;
// MAX_ENTRIES entries of about 200 bytes each, with room to spare.
const size_t JOURNAL_LIMIT = 1024 * 1024;

// Lowercase, two digits per byte, high nibble first: byte 0xAB gives "ab".
std::string hex(const unsigned char* bytes, size_t length) {
    static const char DIGITS[] = "0123456789abcdef";
    std::string text;
    text.reserve(length * 2);
    for (size_t i = 0; i < length; ++i) {
        text += DIGITS[bytes[i] >> 4];
        text += DIGITS[bytes[i] & 0x0F];
    }
    return text;
}

std::string systemError(const char* what, const std::string& path) {
    // Reads errno at the moment of the call, so it must follow the failing operation directly.
    return std::string(what) + " " + path + ": " + std::strerror(errno);
}

// The text of a file of ours; "" with `missing` set when there is none.
bool readOwned(const std::string& path, std::string& text, bool& missing, std::string& failure) {
    missing = false;
    switch (OwnedPath::file(path)) {
        case OwnedPath::State::MISSING:
            missing = true;
            text.clear();
            return true;
        case OwnedPath::State::OWNED:
            if (FileText::read(path, text, JOURNAL_LIMIT)) return true;
            failure = systemError("cannot read", path);
            return false;
        // Any state other than missing or owned is refused rather than read.
        default:
            failure = "not a file of this user: " + path;
            return false;
    }
}

}  // namespace

CreationJournal::CreationJournal(const std::string& folder, TokenFileLock::Clock::time_point callDeadline)
    : path_(folder + FILE_NAME), secretPath_(folder + SECRET_FILE_NAME), callDeadline_(callDeadline) {}

TokenFileLock::Clock::time_point CreationJournal::lockDeadline() const {
    // The wait is whichever ends first: if the call deadline is 2 s away, the lock is awaited for
    // 2 s, not 5.
    return std::min(callDeadline_, TokenFileLock::Clock::now() + std::chrono::seconds(LOCK_WAIT_SECONDS));
}

CreationJournal::Creation CreationJournal::open(const std::string& merchantId, const std::string& serializedMessage) {
    Creation creation;
    std::string failure;
    {
        // Without its lock, an entry another writer adds meanwhile could be lost.
        const TokenFileLock lock(path_, lockDeadline());
        if (lock.timedOut()) {
            failure = "its lock was not free in time";
        } else if (record(merchantId, serializedMessage, creation, failure)) {
            // The lock is released as this scope ends, after the entry is saved.
            return creation;
        }
    }
    ZEL_LOG(ZEL_LOG_ERROR, "Creation journal unusable, the transaction is sent with a fresh idempotency key: %s",
            failure.c_str());
    // The fallback has an empty digest and journaled false, so settle does nothing with it.
    return Creation{IdempotencyKey::generate(), "", false};
}

bool CreationJournal::record(const std::string& merchantId, const std::string& serializedMessage, Creation& creation,
                             std::string& failure) {
    std::string key;
    std::vector<Entry> entries;
    if (!secret(key, failure) || !load(entries, failure)) return false;
    creation.digest = digestOf(key, merchantId, serializedMessage);
    // An empty digest means the HMAC failed, and such a digest would match nothing usefully.
    if (creation.digest.empty()) {
        failure = "no digest";
        return false;
    }
    const long long now = nowMillis();
    // Expired entries go before the search, so a resend after the retention time gets a new key.
    dropExpired(entries, now);
    for (const Entry& entry : entries) {
        // A match returns without writing. The entry is already on disk, so journaled is set.
        if (entry.digest == creation.digest) {
            creation.key = entry.key;
            creation.journaled = true;
            return true;
        }
    }
    creation.key = IdempotencyKey::generate();
    entries.push_back(Entry{merchantId, creation.digest, creation.key, now});
    // Entries are appended in time order, so trimming the front keeps the newest MAX_ENTRIES. One
    // entry over the limit drops the single oldest.
    if (entries.size() > MAX_ENTRIES) entries.erase(entries.begin(), entries.end() - MAX_ENTRIES);
    // If the save fails, record returns false and open discards this key for a fresh, unjournaled
    // one.
    creation.journaled = save(entries, failure);
    return creation.journaled;
}

void CreationJournal::settle(const Creation& creation) {
    if (!creation.journaled) return;
    std::string failure;
    std::vector<Entry> entries;
    const TokenFileLock lock(path_, lockDeadline());
    if (lock.timedOut()) {
        failure = "its lock was not free in time";
    } else if (load(entries, failure)) {
        const auto closed = std::remove_if(entries.begin(), entries.end(), [&](const Entry& entry) {
            return entry.digest == creation.digest && entry.key == creation.key;
        });
        // No matching entry means there is nothing to write, for example when it already expired
        // or was trimmed.
        if (closed == entries.end()) return;
        entries.erase(closed, entries.end());
        if (save(entries, failure)) return;
    }
    // The next call with the same message would get this creation's answer
    // again instead of a new transaction.
    ZEL_LOG(ZEL_LOG_ERROR, "Creation journal: the entry of key %s stays open: %s", creation.key.c_str(),
            failure.c_str());
}

bool CreationJournal::settles(long status) {
    if (status >= 200 && status < 300) return true;
    // 2xx and 500 settle, as does every 4xx except 408, 409, 425 and 429. Those four, and all
    // other statuses such as 503, keep the entry so that a retry reuses the key.
    if (status >= 400 && status < 500) return status != 408 && status != 409 && status != 425 && status != 429;
    return status == 500;
}

bool CreationJournal::load(std::vector<Entry>& entries, std::string& failure) const {
    entries.clear();
    std::string text;
    bool missing = false;
    if (!readOwned(path_, text, missing, failure)) return false;
    // A missing or empty file is a journal with no entries, not a failure.
    if (missing || text.empty()) return true;
    JsonFile document("");
    if (!document.unserialize(text, false) || !document.root().is_object()) {
        // A damaged journal is replaced at the next write: its entries are lost,
        // which costs deduplication, never a sale.
        ZEL_LOG(ZEL_LOG_ERROR, "Creation journal %s is damaged; its entries are dropped", path_.c_str());
        return true;
    }
    const auto list = document.root().find("entries");
    // A root without an "entries" array is also read as empty.
    if (list == document.root().end() || !list->is_array()) return true;
    for (const auto& item : *list) {
        if (!item.is_object()) continue;
        Entry entry;
        entry.merchant = item.value("merchant", "");
        entry.digest = item.value("digest", "");
        entry.key = item.value("key", "");
        entry.firstSentMillis = item.value("firstSent", 0LL);
        // Items without a digest or a key are skipped, since they could never match or be reused.
        if (!entry.digest.empty() && !entry.key.empty()) entries.push_back(entry);
    }
    return true;
}

bool CreationJournal::save(const std::vector<Entry>& entries, std::string& failure) const {
    JsonFile::Json document = JsonFile::Json::object();
    JsonFile::Json& list = document["entries"] = JsonFile::Json::array();
    for (const Entry& entry : entries) {
        list.push_back(JsonFile::Json{{"merchant", entry.merchant},
                                      {"digest", entry.digest},
                                      {"key", entry.key},
                                      {"firstSent", entry.firstSentMillis}});
    }
    // The whole file is rewritten with the full list each time, never appended to.
    if (AtomicFile::replace(path_, document.dump(), AtomicFile::Mode::OWNER_ONLY)) return true;
    failure = systemError("cannot write", path_);
    return false;
}

// The device's secret key of the digests: random, made once, kept owner-only
// beside the journal (and, like it, replaced only whole).
bool CreationJournal::secret(std::string& secret, std::string& failure) const {
    bool missing = false;
    if (!readOwned(secretPath_, secret, missing, failure)) return false;
    // Only a secret of exactly 64 characters is kept. Any other content, or no file, leads to a
    // new secret, and digests made with the old one no longer match.
    if (secret.size() == SECRET_BYTES * 2) return true;
    unsigned char bytes[SECRET_BYTES] = {};
    if (RAND_bytes(bytes, sizeof(bytes)) != 1) {
        failure = "no random bytes for the journal's key";
        return false;
    }
    secret = hex(bytes, sizeof(bytes));
    // Only the raw bytes are wiped; the hex copy stays in the caller's string.
    OPENSSL_cleanse(bytes, sizeof(bytes));
    if (AtomicFile::replace(secretPath_, secret, AtomicFile::Mode::OWNER_ONLY)) return true;
    failure = systemError("cannot write", secretPath_);
    return false;
}

std::string CreationJournal::digestOf(const std::string& secret, const std::string& merchantId,
                                      const std::string& serializedMessage) {
    // The merchant id is a UUID: it holds no newline, so no two pairs give
    // the same text.
    const std::string text = merchantId + '\n' + serializedMessage;
    unsigned char digest[EVP_MAX_MD_SIZE] = {};
    unsigned int length = 0;
    // The hex text of the secret is used as the HMAC key, not the raw bytes. SHA-256 gives 32
    // bytes, so the digest is 64 hex characters.
    if (HMAC(EVP_sha256(), secret.data(), static_cast<int>(secret.size()),
             reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest, &length) == nullptr) {
        return "";
    }
    return hex(digest, length);
}

// Entries older than the retention time go; so do entries stamped far in the
// future, left by a clock that was set back since.
void CreationJournal::dropExpired(std::vector<Entry>& entries, long long now) {
    entries.erase(std::remove_if(entries.begin(), entries.end(),
                                 [now](const Entry& entry) {
                                     const long long age = now - entry.firstSentMillis;
                                     // Age is measured both ways: an entry one retention period
                                     // old, or stamped one retention period ahead, is dropped.
                                     return age >= RETENTION_MS || -age >= RETENTION_MS;
                                 }),
                  entries.end());
}

long long CreationJournal::nowMillis() {
    struct timespec now {};
    // Wall-clock time is used, so stamps stay comparable across processes and restarts.
    clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<long long>(now.tv_sec) * 1000LL + now.tv_nsec / 1000000;
}

}  // namespace zelconnector
}  // namespace tarvex
