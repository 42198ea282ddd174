/*
 * Keeps idle easy handles for reuse under a fork-aware mutex. acquire takes the most recently
 * returned handle or creates one. release resets unsettled handles and keeps at most maxIdle_.
 * Each locked path first compares the recorded fork count with the current one and abandons
 * inherited handles.
 */
#include "tarvex/zelconnector/http/curl/CurlHandlePool.h"

#include <utility>

namespace tarvex {
namespace zelconnector {
namespace http {

CurlHandlePool::CurlHandlePool(size_t maxIdle) : maxIdle_(maxIdle), forks_(ForkLocks::forks()) {}

CurlHandlePool::~CurlHandlePool() { forgetInheritedHandles(); }

void CurlHandlePool::forgetInheritedHandles() {
    const unsigned now = ForkLocks::forks();
    // Same fork count means the kept handles belong to this process.
    if (forks_ == now) return;
    // Abandoned rather than destroyed, so curl_easy_cleanup never runs on the parent's
    // connections.
    for (CurlHandlePtr& handle : idle_) handle->abandon();
    idle_.clear();
    forks_ = now;
}

CurlHandlePtr CurlHandlePool::acquire() {
    {
        std::lock_guard<std::mutex> guard(lock_);
        forgetInheritedHandles();
        if (!idle_.empty()) {
            CurlHandlePtr handle = std::move(idle_.back());
            idle_.pop_back();
            return handle;
        }
    }
    // Created outside the lock, so a slow init does not block other threads.
    return CurlHandle::create();
}

void CurlHandlePool::release(CurlHandlePtr handle) {
    if (!handle) return;
    // Reset before taking the lock, so curl_easy_reset never runs while the list is locked.
    if (!handle->settled()) handle->reset();
    std::lock_guard<std::mutex> guard(lock_);
    forgetInheritedHandles();
    if (idle_.size() < maxIdle_) idle_.push_back(std::move(handle));
    // otherwise the handle is cleaned up here, which closes its connections
}

void CurlHandlePool::clear() {
    std::vector<CurlHandlePtr> closing;
    {
        std::lock_guard<std::mutex> guard(lock_);
        forgetInheritedHandles();
        closing.swap(idle_);
    }
    // closed outside the lock: closing a TLS connection writes to the peer
}

size_t CurlHandlePool::idle() {
    std::lock_guard<std::mutex> guard(lock_);
    return idle_.size();
}

}  // namespace http
}  // namespace zelconnector
}  // namespace tarvex
