/*
 * Joins a base URL, an extra path and a query string using libcurl's URL API, throwing
 * runtime_error with an ApiResponse transport error when anything is malformed. The base must
 * carry no credentials, options, query or fragment, and its path is joined with the given path as
 * text. The joined text is reparsed and must give back the same scheme, host, port, path and
 * query, so input that libcurl would read differently is rejected.
 */
#include "tarvex/zelconnector/http/UrlBuilder.h"

#include "tarvex/zelconnector/http/response/ApiResponse.h"

#include <curl/curl.h>

#include <memory>
#include <stdexcept>

namespace tarvex {
namespace zelconnector {
namespace http {

namespace {

// Lets unique_ptr release a CURLU handle with curl_url_cleanup on every exit, including throws.
struct CurlUrlCleanup {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
using CurlUrlPtr = std::unique_ptr<CURLU, CurlUrlCleanup>;

[[noreturn]] void malformed() {
    throw std::runtime_error(response::ApiResponse::transportError(
        static_cast<int>(CURLE_URL_MALFORMAT),
        std::string("CURL request failed: ") + curl_easy_strerror(CURLE_URL_MALFORMAT)));
}

// The part as stored, or "" when the URL has none.
std::string part(CURLU* url, CURLUPart which) {
    char* text = nullptr;
    if (curl_url_get(url, which, &text, 0) != CURLUE_OK || text == nullptr) return std::string();
    std::string value(text);
    // libcurl allocated the string, so it is copied and then released with curl_free.
    curl_free(text);
    return value;
}

CurlUrlPtr parsed(const std::string& text) {
    CurlUrlPtr url(curl_url());
    // curl_url returns null when allocation fails.
    if (!url) throw std::runtime_error(response::ApiResponse::transportError(-1, "CURL request failed: Out of memory"));
    if (curl_url_set(url.get(), CURLUPART_URL, text.c_str(), 0) != CURLUE_OK) malformed();
    return url;
}

}  // namespace

std::string UrlBuilder::build(const std::string& base, const std::string& path, const std::string& query) {
    CurlUrlPtr url = parsed(base);
    for (CURLUPart extra :
         {CURLUPART_USER, CURLUPART_PASSWORD, CURLUPART_OPTIONS, CURLUPART_QUERY, CURLUPART_FRAGMENT}) {
        if (!part(url.get(), extra).empty()) malformed();
    }
    std::string fullPath = part(url.get(), CURLUPART_PATH);
    if (fullPath == "/") fullPath.clear();
    fullPath += path;
    if (fullPath.empty()) fullPath = "/";
    // Joined as text: libcurl's setters would rewrite the percent-encoding
    // (to lower case hexadecimal digits), and the services see the path as sent.
    const std::string port = part(url.get(), CURLUPART_PORT);
    std::string text = part(url.get(), CURLUPART_SCHEME) + "://" + part(url.get(), CURLUPART_HOST) +
                       (port.empty() ? "" : ":" + port) + fullPath;
    // The query is appended as given, without encoding.
    if (!query.empty()) text += "?" + query;

    // What the transfer will see when libcurl parses the URL.
    CurlUrlPtr check = parsed(text);
    for (CURLUPart same : {CURLUPART_SCHEME, CURLUPART_HOST, CURLUPART_PORT}) {
        if (part(check.get(), same) != part(url.get(), same)) malformed();
    }
    // A path holding "?" or "#" would move text into the query or fragment, so these comparisons
    // fail and the URL is rejected.
    if (part(check.get(), CURLUPART_PATH) != fullPath || part(check.get(), CURLUPART_QUERY) != query ||
        !part(check.get(), CURLUPART_FRAGMENT).empty() || !part(check.get(), CURLUPART_USER).empty()) {
        malformed();
    }
    // Returns libcurl's rendering of the checked URL.
    return part(check.get(), CURLUPART_URL);
}

}  // namespace http
}  // namespace zelconnector
}  // namespace tarvex
