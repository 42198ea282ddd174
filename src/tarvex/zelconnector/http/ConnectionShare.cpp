/*
 * Holds a libcurl share handle that lets transfers reuse connections, name lookups and,
 * optionally, TLS sessions, with one mutex for each kind of lock data. It also holds a multi
 * handle, made on first use, that one transfer at a time can drive. perform gives an easy handle
 * to the multi handle when it can take the lock at once, and runs curl_easy_perform on its own
 * otherwise.
 */
#include "tarvex/zelconnector/http/ConnectionShare.h"

#include "tarvex/zelconnector/Logging.h"

namespace tarvex {
namespace zelconnector {
namespace http {

ConnectionShare::ConnectionShare(bool shareSessions) : share_(curl_share_init()) {
    if (share_ == nullptr) {
        ZEL_LOG(ZEL_LOG_WARN, "curl_share_init failed: connections are not kept");
        return;
    }
    CURLSHcode result = curl_share_setopt(share_, CURLSHOPT_LOCKFUNC, &ConnectionShare::lock);
    if (result == CURLSHE_OK) result = curl_share_setopt(share_, CURLSHOPT_UNLOCKFUNC, &ConnectionShare::unlock);
    if (result == CURLSHE_OK) result = curl_share_setopt(share_, CURLSHOPT_USERDATA, this);
    // Set-up stops at the first failure. SSL sessions are shared only when shareSessions is set;
    // break is enough because that kind is last in the list.
    for (curl_lock_data data : {CURL_LOCK_DATA_CONNECT, CURL_LOCK_DATA_DNS, CURL_LOCK_DATA_SSL_SESSION}) {
        if (data == CURL_LOCK_DATA_SSL_SESSION && !shareSessions) break;
        if (result == CURLSHE_OK) result = curl_share_setopt(share_, CURLSHOPT_SHARE, data);
    }
    // Any failed option drops the whole share, leaving share_ null for the rest of the object's
    // life.
    if (result != CURLSHE_OK) {
        ZEL_LOG(ZEL_LOG_WARN, "curl_share_setopt failed: %s", curl_share_strerror(result));
        curl_share_cleanup(share_);
        share_ = nullptr;
    }
}

ConnectionShare::~ConnectionShare() {
    if (multi_ != nullptr) {
        curl_multi_cleanup(multi_);
    }
    if (share_ != nullptr) {
        curl_share_cleanup(share_);
    }
}

CURLcode ConnectionShare::perform(CURL* easy) {
    // With try_to_lock, a concurrent caller does not wait but runs its transfer alone on the easy
    // handle.
    std::unique_lock<std::mutex> guard(multiLock_, std::try_to_lock);
    if (guard.owns_lock() && multi_ == nullptr) {
        // If the multi handle cannot be made, this transfer runs alone and a later call tries
        // again.
        multi_ = curl_multi_init();
        if (multi_ != nullptr) curl_multi_setopt(multi_, CURLMOPT_MAXCONNECTS, MAX_KEPT_CONNECTIONS);
    }
    if (!guard.owns_lock() || multi_ == nullptr) return curl_easy_perform(easy);
    return performOn(multi_, easy);
}

// The loop of curl_easy_perform: wait for activity, let libcurl act, and stop
// at the message that reports the transfer done.
CURLcode ConnectionShare::performOn(CURLM* multi, CURL* easy) {
    CURLMcode code = curl_multi_add_handle(multi, easy);
    if (code != CURLM_OK) return code == CURLM_OUT_OF_MEMORY ? CURLE_OUT_OF_MEMORY : CURLE_FAILED_INIT;
    CURLcode result = CURLE_OK;
    for (bool done = false; !done && code == CURLM_OK;) {
        // Waits up to 1000 ms for activity before letting libcurl act.
        code = curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
        int running = 0;
        if (code == CURLM_OK) code = curl_multi_perform(multi, &running);
        // While perform holds the lock, only this easy handle is on the multi handle, so a message
        // read here is its completion.
        if (code == CURLM_OK && running == 0) {
            int queued = 0;
            if (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
                result = message->data.result;
                done = true;
            }
        }
    }
    curl_multi_remove_handle(multi, easy);
    // A multi-handle error replaces the transfer's own result.
    if (code != CURLM_OK) {
        result = code == CURLM_OUT_OF_MEMORY ? CURLE_OUT_OF_MEMORY : CURLE_BAD_FUNCTION_ARGUMENT;
    }
    return result;
}

std::mutex& ConnectionShare::mutexFor(curl_lock_data data) {
    const int index = static_cast<int>(data);
    // A value outside the known range falls back to the mutex for CURL_LOCK_DATA_SHARE.
    return mutexes_[index >= 0 && index < CURL_LOCK_DATA_LAST ? index : CURL_LOCK_DATA_SHARE];
}

void ConnectionShare::lock(CURL* /*handle*/, curl_lock_data data, curl_lock_access /*access*/, void* userptr) {
    static_cast<ConnectionShare*>(userptr)->mutexFor(data).lock();
}

void ConnectionShare::unlock(CURL* /*handle*/, curl_lock_data data, void* userptr) {
    static_cast<ConnectionShare*>(userptr)->mutexFor(data).unlock();
}

}  // namespace http
}  // namespace zelconnector
}  // namespace tarvex
