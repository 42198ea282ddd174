/*
 * Sends one HTTP request per call through a fresh libcurl easy handle and returns what a test
 * checks: curl's result code and error text, the status, the headers and the body. perform turns
 * each HttpCall field into a curl option, and the two callbacks in the anonymous namespace fill
 * the HttpResult while the transfer runs. header() and json() read that result afterwards. The
 * handle and both header lists are freed by their deleters on every return path.
 */
#include "TestHttpClient.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <mutex>

namespace zeltest {
namespace {

struct CurlFree {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct SlistFree {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// Called by curl for each piece of the body; returning the full byte count keeps the transfer
// going, while any other count makes curl abort it.
size_t appendBody(char* data, size_t size, size_t count, void* out) {
    static_cast<std::string*>(out)->append(data, size * count);
    return size * count;
}

// Called once per header line, including the status line and the closing blank line. Status lines
// and lines without a colon are skipped. Names are lower-cased and values trimmed, so
// "Content-Type:  text/plain\r\n" is stored as content-type → text/plain. A later line with the
// same name overwrites the earlier one.
size_t appendHeader(char* data, size_t size, size_t count, void* out) {
    std::string line(data, size * count);
    auto* headers = static_cast<std::map<std::string, std::string>*>(out);
    const auto colon = line.find(':');
    if (colon != std::string::npos && line.compare(0, 5, "HTTP/") != 0) {
        std::string value = line.substr(colon + 1);
        const auto first = value.find_first_not_of(" \t");
        const auto last = value.find_last_not_of(" \t\r\n");
        value = first == std::string::npos ? std::string() : value.substr(first, last - first + 1);
        (*headers)[lower(line.substr(0, colon))] = value;
    }
    return size * count;
}

}  // namespace

// Lower-cases the asked name to match the stored keys, so lookups ignore case; a missing header
// gives an empty string.
std::string HttpResult::header(const std::string& name) const {
    const auto it = headers.find(lower(name));
    return it == headers.end() ? std::string() : it->second;
}

nlohmann::json HttpResult::json() const { return nlohmann::json::parse(body, nullptr, false); }

HttpResult TestHttpClient::perform(const HttpCall& call) {
    static std::once_flag init;
    // Runs curl's global setup once for the process, before the first handle is made, even when
    // several threads call perform.
    std::call_once(init, [] { curl_global_init(CURL_GLOBAL_ALL); });

    HttpResult result;
    std::unique_ptr<CURL, CurlFree> curl(curl_easy_init());
    if (!curl) {
        result.curlCode = CURLE_FAILED_INIT;
        result.error = "curl_easy_init failed";
        return result;
    }
    CURL* h = curl.get();
    // curl writes its detailed failure message here, so the buffer must outlive curl_easy_perform.
    char errorText[CURL_ERROR_SIZE] = {0};
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(h, CURLOPT_URL, call.url.c_str());
    // Keeps curl from using signals for its timeouts, which matters when requests run on several
    // threads.
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, call.timeoutMs);
    // The connect phase gets at most 10 s, or less when the whole call's timeout is shorter.
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, std::min(call.timeoutMs, 10000L));
    if (call.method == "HEAD") {
        curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
    } else if (call.method != "GET") {
        curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, call.method.c_str());
    }
    // With sendBody set, an empty body still sets the fields, so curl sends Content-Length: 0. The
    // explicit size lets bodies contain zero bytes.
    if (call.sendBody || !call.body.empty()) {
        curl_easy_setopt(h, CURLOPT_POSTFIELDS, call.body.data());
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(call.body.size()));
    }
    std::unique_ptr<curl_slist, SlistFree> headers;
    // release hands the current list to curl_slist_append, and reset takes back the head it
    // returns.
    for (const auto& line : call.headers) headers.reset(curl_slist_append(headers.release(), line.c_str()));
    if (headers) curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
    std::unique_ptr<curl_slist, SlistFree> connectTo;
    for (const auto& entry : call.connectTo) connectTo.reset(curl_slist_append(connectTo.release(), entry.c_str()));
    if (connectTo) curl_easy_setopt(h, CURLOPT_CONNECT_TO, connectTo.get());
    if (!call.caFile.empty()) curl_easy_setopt(h, CURLOPT_CAINFO, call.caFile.c_str());
    if (!call.certFile.empty()) curl_easy_setopt(h, CURLOPT_SSLCERT, call.certFile.c_str());
    if (!call.keyFile.empty()) curl_easy_setopt(h, CURLOPT_SSLKEY, call.keyFile.c_str());
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, appendBody);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &result.body);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, appendHeader);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &result.headers);

    const CURLcode code = curl_easy_perform(h);
    result.curlCode = static_cast<int>(code);
    if (code != CURLE_OK) {
        result.error = errorText[0] ? errorText : curl_easy_strerror(code);
    }
    // Read even after a failure; it stays 0 when no response arrived.
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &result.status);
    return result;
}

}  // namespace zeltest
