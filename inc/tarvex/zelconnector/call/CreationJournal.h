#ifndef TARVEX_ZELCONNECTOR_CREATIONJOURNAL_H
#define TARVEX_ZELCONNECTOR_CREATIONJOURNAL_H

#include "tarvex/zelconnector/credentials/TokenFileLock.h"

#include <string>
#include <vector>

namespace tarvex {
namespace zelconnector {

// Transaction creations whose outcome the caller has not learnt yet, kept in
// the token folder so that a creation asked for again, by this process or
// another one after a restart, is sent with the key of its first attempt and
// the platform records it once.
//
// An entry is opened just before a creation is first sent and removed when an
// answer settles the outcome (see settles()); entries left open expire
// RETENTION_MS after they were first sent, the time payment platforms keep
// idempotency keys. The file holds no payment data: the merchant id, a keyed
// digest of the merchant id and the message (HMAC-SHA-256 with a secret of
// the device, so a digest cannot be tested against guessed card numbers), the
// key and the time. At most MAX_ENTRIES are kept, the oldest dropped first.
//
// The file is owner-only and always replaced whole (AtomicFile); every
// read-modify-write runs under the file's lock (TokenFileLock), so several
// threads and processes share it safely. A journal that cannot be read or
// written never stops a creation: it goes ahead with a fresh key, and a
// level-3 record says why.
class CreationJournal {
public:
    static constexpr const char FILE_NAME[] = "/p720_creations.json";
    static constexpr const char SECRET_FILE_NAME[] = "/p720_creations.key";
    static constexpr size_t MAX_ENTRIES = 1000;
    static constexpr long long RETENTION_MS = 24LL * 60 * 60 * 1000;

    struct Entry {
        std::string merchant;
        std::string digest;
        std::string key;
        long long firstSentMillis = 0;
    };

    // A creation about to be sent.
    struct Creation {
        std::string key;
        std::string digest;      // empty when the journal could not be used
        bool journaled = false;  // an entry of the journal holds the key
    };

    // The journal kept in `folder`, the application's token folder. Its lock
    // is waited for a few seconds at most, and never past `callDeadline`: a
    // journal whose lock is not free in time is not used.
    explicit CreationJournal(const std::string& folder,
                             TokenFileLock::Clock::time_point callDeadline = TokenFileLock::Clock::time_point::max());

    // The key to send the merchant's message with: that of its open entry,
    // else a fresh one, recorded in a new entry.
    Creation open(const std::string& merchantId, const std::string& serializedMessage);
    // Closes the creation's entry: its outcome is known.
    void settle(const Creation& creation);

    // True when an answer with this HTTP status settles a creation's outcome:
    // any 2xx, any 4xx but 408, 409, 425 and 429, and 500. Every other
    // outcome (no answer, a time-out, 408, 409, 425, 429, 502, 503, 504, ...)
    // may or may not have been recorded.
    static bool settles(long status);

    const std::string& path() const { return path_; }

private:
    // Finds or opens the entry of the message under the lock; false when the
    // journal could not be used, with `failure` saying why.
    bool record(const std::string& merchantId, const std::string& serializedMessage, Creation& creation,
                std::string& failure);
    bool load(std::vector<Entry>& entries, std::string& failure) const;
    bool save(const std::vector<Entry>& entries, std::string& failure) const;
    bool secret(std::string& secret, std::string& failure) const;
    static std::string digestOf(const std::string& secret, const std::string& merchantId,
                                const std::string& serializedMessage);
    static void dropExpired(std::vector<Entry>& entries, long long now);
    static long long nowMillis();

    // The end of a wait for the journal's lock.
    TokenFileLock::Clock::time_point lockDeadline() const;

    std::string path_;
    std::string secretPath_;
    TokenFileLock::Clock::time_point callDeadline_;
};

}  // namespace zelconnector
}  // namespace tarvex

#endif
