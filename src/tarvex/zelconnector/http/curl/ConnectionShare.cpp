/*
 * Wraps a libcurl share object so attached easy handles share DNS results and TLS sessions.
 * libcurl calls the static lock and unlock callbacks with `this` as user data. These pick one
 * fork-aware mutex per kind of shared data from the stripe chosen at construction. The fork count
 * recorded then makes handle() and the destructor ignore the share in a forked child.
 */
#include "tarvex/zelconnector/http/curl/ConnectionShare.h"

#include "tarvex/zelconnector/logging/Logging.h"
#include "tarvex/zelconnector/threads/ForkLocks.h"

// Each curl_lock_data index below CURL_LOCK_DATA_LAST needs its own lock kind after SHARE_DATA, or
// mutexFor would index past the kinds.
static_assert(tarvex::zelconnector::ForkLocks::SHARE_DATA + CURL_LOCK_DATA_LAST <=
                  tarvex::zelconnector::ForkLocks::KINDS,
              "a fork-aware lock for each kind of shared data");

namespace tarvex {
namespace zelconnector {
namespace http {

ConnectionShare::ConnectionShare()
    : share_(curl_share_init()), stripe_(ForkLocks::nextStripe(ForkLocks::SHARE_DATA)), forks_(ForkLocks::forks()) {
    if (share_ == nullptr) {
        ZEL_LOG(ZEL_LOG_WARN, "curl_share_init failed: sessions are not kept");
        return;
    }
    // Each option is set only if the previous one succeeded. The first failure stops the chain,
    // and its code is logged.
    CURLSHcode result = curl_share_setopt(share_, CURLSHOPT_LOCKFUNC, &ConnectionShare::lock);
    if (result == CURLSHE_OK) result = curl_share_setopt(share_, CURLSHOPT_UNLOCKFUNC, &ConnectionShare::unlock);
    if (result == CURLSHE_OK) result = curl_share_setopt(share_, CURLSHOPT_USERDATA, this);
    if (result == CURLSHE_OK) result = curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    if (result == CURLSHE_OK) result = curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
    if (result != CURLSHE_OK) {
        // Without the share every handle keeps its own sessions and lookups;
        // nothing about trust depends on it.
        ZEL_LOG(ZEL_LOG_WARN, "curl_share_setopt failed: %s", curl_share_strerror(result));
        curl_share_cleanup(share_);
        share_ = nullptr;
    }
}

// Goes through handle(), so a forked child never cleans up the parent's share.
ConnectionShare::~ConnectionShare() {
    if (handle() != nullptr) {
        curl_share_cleanup(share_);
    }
}

CURLSH* ConnectionShare::handle() const { return ForkLocks::forks() == forks_ ? share_ : nullptr; }

std::mutex& ConnectionShare::mutexFor(curl_lock_data data) {
    const int index = static_cast<int>(data);
    // An out-of-range value falls back to the lock of CURL_LOCK_DATA_SHARE rather than indexing
    // outside the kinds.
    const int kind = ForkLocks::SHARE_DATA + (index >= 0 && index < CURL_LOCK_DATA_LAST ? index : CURL_LOCK_DATA_SHARE);
    return ForkLocks::stripe(static_cast<ForkLocks::Kind>(kind), stripe_);
}

// The requested access is ignored, so every lock is exclusive, even for shared reads.
void ConnectionShare::lock(CURL* /*handle*/, curl_lock_data data, curl_lock_access /*access*/, void* userptr) {
    static_cast<ConnectionShare*>(userptr)->mutexFor(data).lock();
}

void ConnectionShare::unlock(CURL* /*handle*/, curl_lock_data data, void* userptr) {
    static_cast<ConnectionShare*>(userptr)->mutexFor(data).unlock();
}

}  // namespace http
}  // namespace zelconnector
}  // namespace tarvex
