#ifndef TARVEX_ZELCONNECTOR_HTTP_CURLHANDLE_H
#define TARVEX_ZELCONNECTOR_HTTP_CURLHANDLE_H

#include "tarvex/zelconnector/http/curl/CurlHandles.h"

#include <curl/curl.h>

#include <memory>
#include <string>
#include <vector>

namespace tarvex {
namespace zelconnector {
namespace http {

// An easy handle kept between transfers, with a record of the options a
// transfer left on it. libcurl keeps every option until it is set again, so
// the options that hold for every transfer of a client are set once per
// handle (the record's set-up), and a transfer sets only what it changes:
// the options below are set when their value differs from the one recorded,
// and whatever shaped the previous request (method, body, upload) is undone
// first, so nothing of one transfer reaches the next.
//
// The record is trusted only when the transfer that wrote it finished
// setting options (settle()); a handle given back otherwise is reset.
class CurlHandle {
public:
    // Null when libcurl cannot make a handle.
    static std::unique_ptr<CurlHandle> create();
    explicit CurlHandle(CurlEasyPtr curl);
    CurlHandle(const CurlHandle&) = delete;
    CurlHandle& operator=(const CurlHandle&) = delete;

    CURL* get() const { return curl_.get(); }

    // The set-up the constant options were set for; 0 for none.
    unsigned setUp() const { return setUp_; }
    // Every option back to libcurl's default (the connections stay) and the
    // record emptied.
    void reset();
    // The constant options are now set for `setUp`.
    void setUpFor(unsigned setUp) { setUp_ = setUp; }

    // Options are about to be set: until settle(), the record may be wrong.
    void unsettle() { settled_ = false; }
    void settle() { settled_ = true; }
    bool settled() const { return settled_; }

    // Each sets its option when the value differs from the recorded one.
    CURLcode setProxy(const std::string& proxy);
    CURLcode setInterface(const std::string& interfaceName);  // "" for the system's choice
    CURLcode setConnectTo(const std::vector<std::string>& entries);
    CURLcode setFreshConnection(bool fresh);  // FRESH_CONNECT and FORBID_REUSE together

    // Undoes whatever shaped the previous request, so that the method, body
    // and upload options are libcurl's defaults again.
    CURLcode clearRequestShape();
    // The request about to be set up is shaped (anything but a plain GET) or
    // uploads a file through the read callback.
    void shaped(bool upload) {
        shaped_ = true;
        upload_ = upload_ || upload;
    }

    // Leaves the libcurl handle to a process that forked: never cleaned up here.
    void abandon() { static_cast<void>(curl_.release()); }

private:
    CurlEasyPtr curl_;
    unsigned setUp_ = 0;
    bool settled_ = true;
    bool proxySet_ = false;
    std::string proxy_;
    std::string interface_;
    std::vector<std::string> connectToEntries_;
    CurlSlistPtr connectTo_;
    bool fresh_ = false;
    bool shaped_ = false;
    bool upload_ = false;
};

using CurlHandlePtr = std::unique_ptr<CurlHandle>;

}  // namespace http
}  // namespace zelconnector
}  // namespace tarvex

#endif
