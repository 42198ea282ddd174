#ifndef ZELCTL_OPENCREATIONS_H
#define ZELCTL_OPENCREATIONS_H

#include <string>

// `zelctl tx open`: the transaction creations of an application path whose
// outcome the library has not learnt (its creation journal in the token
// folder), oldest first: merchant, age and idempotency key. A creation asked
// for again with the same message within a day of its first attempt is sent
// with that key. Nothing else of the journal is shown.
class OpenCreations {
public:
    // Entries older than this are no longer used by the library.
    static constexpr long long RETENTION_MS = 24LL * 60 * 60 * 1000;

    OpenCreations(std::string path, std::string merchant);

    // 0 after listing (an empty or missing journal lists nothing), 1 when the
    // journal cannot be read.
    int run() const;

    // "3 s", "12 min", "5 h 20 min".
    static std::string age(long long millis);

private:
    std::string path_;
    std::string merchant_;
};

#endif
