#ifndef TARVEX_ZELCONNECTOR_HTTP_CONNECTIONSHARE_H
#define TARVEX_ZELCONNECTOR_HTTP_CONNECTIONSHARE_H

#include <curl/curl.h>

#include <mutex>

namespace tarvex {
namespace zelconnector {
namespace http {

// A libcurl share object that keeps TLS sessions and name lookups for the
// easy handles attached to it, so that a handle connecting afresh resumes a
// session another handle made instead of a full handshake. Each kind of
// shared data has its own lock, so handles attached to it may run on several
// threads at once. Connections are not shared: libcurl does not support
// sharing them between threads (each pooled handle keeps its own).
// Destroying the share requires that no easy handle is attached to it.
class ConnectionShare {
public:
    // handle() is null when libcurl could not create the share, and in a
    // child made by fork after the share was made: the sessions it holds
    // belong to the parent's OpenSSL context, whose locks a parent thread may
    // have held at the fork, so the child neither uses nor frees them (its
    // connections make their own handshakes).
    ConnectionShare();
    ~ConnectionShare();
    ConnectionShare(const ConnectionShare&) = delete;
    ConnectionShare& operator=(const ConnectionShare&) = delete;

    CURLSH* handle() const;

private:
    static void lock(CURL* handle, curl_lock_data data, curl_lock_access access, void* userptr);
    static void unlock(CURL* handle, curl_lock_data data, void* userptr);
    std::mutex& mutexFor(curl_lock_data data);

    CURLSH* share_;
    const int stripe_;      // of the fork-aware locks, one per kind of shared data
    const unsigned forks_;  // the process's fork count when the share was made
};

}  // namespace http
}  // namespace zelconnector
}  // namespace tarvex

#endif
