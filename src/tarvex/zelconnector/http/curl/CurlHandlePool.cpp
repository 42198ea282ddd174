#include "tarvex/zelconnector/http/curl/CurlHandlePool.h"

#include <unistd.h>

#include <utility>

namespace tarvex {
namespace zelconnector {
namespace http {

CurlHandlePool::CurlHandlePool(size_t maxIdle) : maxIdle_(maxIdle), owner_(::getpid()) {}

void CurlHandlePool::forgetInheritedHandles() {
    if (owner_ == ::getpid()) return;
    for (CurlEasyPtr& handle : idle_) static_cast<void>(handle.release());
    idle_.clear();
    owner_ = ::getpid();
}

CurlEasyPtr CurlHandlePool::acquire() {
    {
        std::lock_guard<std::mutex> guard(lock_);
        forgetInheritedHandles();
        if (!idle_.empty()) {
            CurlEasyPtr handle = std::move(idle_.back());
            idle_.pop_back();
            return handle;
        }
    }
    return CurlEasyPtr(curl_easy_init());
}

void CurlHandlePool::release(CurlEasyPtr handle) {
    if (!handle) return;
    curl_easy_reset(handle.get());
    std::lock_guard<std::mutex> guard(lock_);
    forgetInheritedHandles();
    if (idle_.size() < maxIdle_) idle_.push_back(std::move(handle));
    // otherwise the handle is cleaned up here, which closes its connections
}

void CurlHandlePool::clear() {
    std::vector<CurlEasyPtr> closing;
    {
        std::lock_guard<std::mutex> guard(lock_);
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
