#ifndef TARVEX_ZELCONNECTOR_HTTP_CURLHANDLEPOOL_H
#define TARVEX_ZELCONNECTOR_HTTP_CURLHANDLEPOOL_H

#include "tarvex/zelconnector/http/curl/CurlHandle.h"
#include "tarvex/zelconnector/threads/ForkLocks.h"

#include <cstddef>
#include <mutex>
#include <vector>

namespace tarvex {
namespace zelconnector {
namespace http {

// Easy handles kept between transfers. libcurl lets a connection be used
// by one thread at a time only, so every handle keeps the connections it
// opened to itself; a handle serves one transfer at a time and comes back
// with its connections and options (see CurlHandle; one whose record of
// options is not settled is reset). The lock guards the list only: it is
// never held while a transfer runs.
class CurlHandlePool {
public:
    explicit CurlHandlePool(size_t maxIdle = DEFAULT_MAX_IDLE);
    // Closes the kept handles, except in a child made by fork (below).
    ~CurlHandlePool();
    CurlHandlePool(const CurlHandlePool&) = delete;
    CurlHandlePool& operator=(const CurlHandlePool&) = delete;

    // A kept handle, or a new one; null when libcurl cannot make one.
    CurlHandlePtr acquire();
    // Keeps the handle, or closes it when enough are kept.
    void release(CurlHandlePtr handle);
    // Closes the kept handles and their connections. Handles in use stay
    // theirs and come back later.
    void clear();

    size_t idle();

    static constexpr size_t DEFAULT_MAX_IDLE = 8;

private:
    // In a child made by fork, the kept handles share their sockets with
    // the parent: they are left alone (not even closed, which would write
    // to the parent's TLS streams) and the child opens its own.
    void forgetInheritedHandles();

    const size_t maxIdle_;
    unsigned forks_;  // the process's fork count when the kept handles were made
    std::mutex& lock_ = ForkLocks::forInstance(ForkLocks::HANDLE_POOL);
    std::vector<CurlHandlePtr> idle_;
};

}  // namespace http
}  // namespace zelconnector
}  // namespace tarvex

#endif
