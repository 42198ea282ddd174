#include "tarvex/zelconnector/http/curl/CurlHandle.h"

#include <utility>

namespace tarvex {
namespace zelconnector {
namespace http {

namespace {

// The read callback left after an upload: a request that would read a body
// without setting one up is aborted instead of reading a stale file.
size_t refuseRead(char* /*buffer*/, size_t /*size*/, size_t /*count*/, void* /*userdata*/) {
    return CURL_READFUNC_ABORT;
}

}  // namespace

std::unique_ptr<CurlHandle> CurlHandle::create() {
    CurlEasyPtr curl(curl_easy_init());
    if (!curl) return nullptr;
    return std::make_unique<CurlHandle>(std::move(curl));
}

CurlHandle::CurlHandle(CurlEasyPtr curl) : curl_(std::move(curl)) {}

void CurlHandle::reset() {
    curl_easy_reset(curl_.get());
    setUp_ = 0;
    settled_ = true;
    proxySet_ = false;
    proxy_.clear();
    interface_.clear();
    connectToEntries_.clear();
    connectTo_.reset();
    fresh_ = false;
    shaped_ = false;
    upload_ = false;
}

CURLcode CurlHandle::setProxy(const std::string& proxy) {
    if (proxySet_ && proxy == proxy_) return CURLE_OK;
    proxySet_ = false;
    const CURLcode result = curl_easy_setopt(curl_.get(), CURLOPT_PROXY, proxy.c_str());
    if (result != CURLE_OK) return result;
    proxy_ = proxy;
    proxySet_ = true;
    return CURLE_OK;
}

CURLcode CurlHandle::setInterface(const std::string& interfaceName) {
    if (interfaceName == interface_) return CURLE_OK;
    const CURLcode result =
        curl_easy_setopt(curl_.get(), CURLOPT_INTERFACE, interfaceName.empty() ? nullptr : interfaceName.c_str());
    if (result != CURLE_OK) return result;
    interface_ = interfaceName;
    return CURLE_OK;
}

CURLcode CurlHandle::setConnectTo(const std::vector<std::string>& entries) {
    if (entries == connectToEntries_) return CURLE_OK;
    CurlSlistPtr list;
    for (const std::string& entry : entries) {
        curl_slist* longer = curl_slist_append(list.get(), entry.c_str());
        if (longer == nullptr) return CURLE_OUT_OF_MEMORY;
        static_cast<void>(list.release());  // its nodes now belong to longer
        list.reset(longer);
    }
    const CURLcode result = curl_easy_setopt(curl_.get(), CURLOPT_CONNECT_TO, list.get());
    if (result != CURLE_OK) return result;
    // The handle points at the new list now; the old one may go.
    connectTo_ = std::move(list);
    connectToEntries_ = entries;
    return CURLE_OK;
}

CURLcode CurlHandle::setFreshConnection(bool fresh) {
    if (fresh == fresh_) return CURLE_OK;
    const long value = fresh ? 1L : 0L;
    CURLcode result = curl_easy_setopt(curl_.get(), CURLOPT_FRESH_CONNECT, value);
    if (result == CURLE_OK) result = curl_easy_setopt(curl_.get(), CURLOPT_FORBID_REUSE, value);
    if (result == CURLE_OK) fresh_ = fresh;
    return result;
}

CURLcode CurlHandle::clearRequestShape() {
    CURL* curl = curl_.get();
    CURLcode result = CURLE_OK;
    if (upload_) {
        if (result == CURLE_OK) result = curl_easy_setopt(curl, CURLOPT_READFUNCTION, refuseRead);
        if (result == CURLE_OK) result = curl_easy_setopt(curl, CURLOPT_READDATA, nullptr);
        if (result == CURLE_OK) result = curl_easy_setopt(curl, CURLOPT_SEEKFUNCTION, nullptr);
        if (result == CURLE_OK) result = curl_easy_setopt(curl, CURLOPT_SEEKDATA, nullptr);
        if (result != CURLE_OK) return result;
        upload_ = false;
    }
    if (!shaped_) return CURLE_OK;
    // Setting the fields makes the request a POST, which HTTPGET undoes; HTTPGET
    // also clears NOBODY and any upload.
    result = curl_easy_setopt(curl, CURLOPT_POSTFIELDS, nullptr);
    if (result == CURLE_OK) result = curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(-1));
    if (result == CURLE_OK) result = curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, nullptr);
    if (result == CURLE_OK) result = curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    if (result == CURLE_OK) shaped_ = false;
    return result;
}

}  // namespace http
}  // namespace zelconnector
}  // namespace tarvex
