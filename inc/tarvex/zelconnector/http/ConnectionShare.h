#ifndef TARVEX_ZELCONNECTOR_HTTP_CONNECTIONSHARE_H
#define TARVEX_ZELCONNECTOR_HTTP_CONNECTIONSHARE_H

#include <curl/curl.h>

#include <mutex>

namespace tarvex {
namespace zelconnector {
namespace http {

// A libcurl share object that keeps open connections, TLS sessions and name
// lookups for the easy handles attached to it, so that consecutive transfers
// to the same host skip the TCP and TLS handshakes. Each kind of shared data
// has its own lock, so handles may be used from several threads. Destroying
// the share closes the connections it holds; no easy handle may still be
// attached to it then.
class ConnectionShare {
public:
    // handle() is null when libcurl could not create the share. Without
    // `shareSessions` only connections and name lookups are kept.
    explicit ConnectionShare(bool shareSessions = true);
    ~ConnectionShare();
    ConnectionShare(const ConnectionShare&) = delete;
    ConnectionShare& operator=(const ConnectionShare&) = delete;

    CURLSH* handle() const { return share_; }

    // Runs the transfer of an easy handle attached to this share and gives
    // its result, as curl_easy_perform does. curl_easy_perform sets up, for
    // every fresh easy handle, a multi handle with a connection cache, an
    // internal easy handle and a wake-up socket pair, and tears them down
    // again; here the transfer runs on one multi handle kept with the share.
    // A transfer that finds the multi handle busy on another thread runs
    // with curl_easy_perform.
    CURLcode perform(CURL* easy);

    // Connections curl_easy_perform lets its own multi handle keep.
    static constexpr long MAX_KEPT_CONNECTIONS = 5;

private:
    static void lock(CURL* handle, curl_lock_data data, curl_lock_access access, void* userptr);
    static void unlock(CURL* handle, curl_lock_data data, void* userptr);
    std::mutex& mutexFor(curl_lock_data data);

    CURLcode performOn(CURLM* multi, CURL* easy);

    CURLSH* share_;
    std::mutex mutexes_[CURL_LOCK_DATA_LAST];
    CURLM* multi_ = nullptr;  // made on first use
    std::mutex multiLock_;
};

}  // namespace http
}  // namespace zelconnector
}  // namespace tarvex

#endif
