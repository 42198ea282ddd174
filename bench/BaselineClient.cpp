/*
 * Replays one recorded HTTPS request through a single libcurl easy handle that lives as long as
 * the object, so libcurl can keep its connection and TLS session from call to call. The
 * constructor copies the request and sets the URL, the connect-to routing, the mutual TLS files,
 * the body and a write callback that fills response_. It then builds the header list. Each call
 * rebuilds that list only when an idempotency key header was found, clears the buffer and performs
 * the transfer. It also adds libcurl's count of newly opened connections to a running total.
 */
#include "BaselineClient.h"

#include <cctype>
#include <cstdio>
#include <stdexcept>

namespace zelbench {

namespace {

// libcurl write callback. It appends each chunk to the std::string given as WRITEDATA, and
// returning the full byte count tells libcurl the whole chunk was taken.
size_t collect(char* data, size_t size, size_t count, void* userdata) {
    static_cast<std::string*>(userdata)->append(data, size * count);
    return size * count;
}

bool endsWithIgnoringCase(const std::string& text, const std::string& suffix) {
    if (text.size() < suffix.size()) return false;
    for (size_t i = 0; i < suffix.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(text[text.size() - suffix.size() + i])) !=
            std::tolower(static_cast<unsigned char>(suffix[i]))) {
            return false;
        }
    }
    return true;
}

}  // namespace

BaselineClient::BaselineClient(const RecordedRequest& request, const TlsIdentity& identity)
    : request_(request), curl_(curl_easy_init()) {
    if (curl_ == nullptr) throw std::runtime_error("curl_easy_init failed");
    // The last header whose name ends in Idempotency-Key, in any case, is the one rewritten. With
    // none, keyHeader_ stays npos and the header list is built only once.
    for (size_t i = 0; i < request_.headers.size(); ++i) {
        if (endsWithIgnoringCase(request_.headers[i].first, "Idempotency-Key")) keyHeader_ = i;
    }
    for (const std::string& entry : identity.connectTo) connectTo_ = curl_slist_append(connectTo_, entry.c_str());
    curl_easy_setopt(curl_, CURLOPT_URL, request_.url.c_str());
    curl_easy_setopt(curl_, CURLOPT_CONNECT_TO, connectTo_);
    curl_easy_setopt(curl_, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl_, CURLOPT_PROXY, "");
    curl_easy_setopt(curl_, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl_, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(curl_, CURLOPT_CAINFO, identity.caFile.c_str());
    curl_easy_setopt(curl_, CURLOPT_SSLCERT, identity.certificateFile.c_str());
    curl_easy_setopt(curl_, CURLOPT_SSLKEY, identity.keyFile.c_str());
    // Only POST and GET, libcurl's default, are replayed. The body pointer refers into the member
    // copy request_, so it stays valid for every perform.
    if (request_.method == "POST") {
        curl_easy_setopt(curl_, CURLOPT_POSTFIELDS, request_.body.data());
        curl_easy_setopt(curl_, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request_.body.size()));
    } else if (request_.method != "GET") {
        throw std::runtime_error("baseline: unsupported method " + request_.method);
    }
    curl_easy_setopt(curl_, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(curl_, CURLOPT_WRITEDATA, &response_);
    setHeaders();
}

BaselineClient::~BaselineClient() {
    curl_easy_cleanup(curl_);
    curl_slist_free_all(headers_);
    curl_slist_free_all(connectTo_);
}

void BaselineClient::setHeaders() {
    curl_slist_free_all(headers_);
    headers_ = nullptr;
    for (size_t i = 0; i < request_.headers.size(); ++i) {
        std::string line = request_.headers[i].first + ": " + request_.headers[i].second;
        if (i == keyHeader_) {
            // A new key per call, as the library makes one; same length and form.
            char key[40];
            // The counter is incremented before use and fills the last 12 hex digits, so the first
            // call ends in 000000000001.
            std::snprintf(key, sizeof(key), "0190f3c2-7d2a-7b1e-9c3d-%012lx", ++sequence_);
            line = request_.headers[i].first + ": " + key;
        }
        headers_ = curl_slist_append(headers_, line.c_str());
    }
    curl_easy_setopt(curl_, CURLOPT_HTTPHEADER, headers_);
}

bool BaselineClient::call(std::string& error) {
    if (keyHeader_ != std::string::npos) setHeaders();
    response_.clear();
    CURLcode result = curl_easy_perform(curl_);
    long connects = 0;
    // NUM_CONNECTS is the number of connections this transfer had to open, 0 when a kept
    // connection was reused.
    curl_easy_getinfo(curl_, CURLINFO_NUM_CONNECTS, &connects);
    connections_ += connects;
    if (result != CURLE_OK) {
        error = curl_easy_strerror(result);
        return false;
    }
    long status = 0;
    curl_easy_getinfo(curl_, CURLINFO_RESPONSE_CODE, &status);
    // A completed transfer with a non-2xx status still fails, and the response body is appended to
    // the error text.
    if (status < 200 || status > 299) {
        error = "status " + std::to_string(status) + ": " + response_;
        return false;
    }
    return true;
}

}  // namespace zelbench
