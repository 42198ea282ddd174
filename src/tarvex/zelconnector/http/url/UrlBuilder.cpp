#include "tarvex/zelconnector/http/url/UrlBuilder.h"

#include "tarvex/zelconnector/http/policy/TransportFailure.h"

#include <curl/curl.h>

#include <map>
#include <memory>
#include <mutex>

namespace tarvex {
namespace zelconnector {
namespace http {

namespace {

struct CurlUrlCleanup {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
using CurlUrlPtr = std::unique_ptr<CURLU, CurlUrlCleanup>;

[[noreturn]] void malformed() {
    throw TransportFailure(static_cast<int>(CURLE_URL_MALFORMAT),
                           std::string("CURL request failed: ") + curl_easy_strerror(CURLE_URL_MALFORMAT), false);
}

// The part as stored, or "" when the URL has none.
std::string part(CURLU* url, CURLUPart which) {
    char* text = nullptr;
    if (curl_url_get(url, which, &text, 0) != CURLUE_OK || text == nullptr) return std::string();
    std::string value(text);
    curl_free(text);
    return value;
}

CurlUrlPtr parsed(const std::string& text) {
    CurlUrlPtr url(curl_url());
    if (!url) throw TransportFailure(-1, "CURL request failed: Out of memory", false);
    if (curl_url_set(url.get(), CURLUPART_URL, text.c_str(), 0) != CURLUE_OK) malformed();
    return url;
}

// The parts of a base URL; a base holds none of user, password, options,
// query or fragment.
struct Base {
    std::string scheme;
    std::string host;
    std::string port;
    std::string path;  // "" for the root
};

Base split(const std::string& text) {
    CurlUrlPtr url = parsed(text);
    for (CURLUPart extra :
         {CURLUPART_USER, CURLUPART_PASSWORD, CURLUPART_OPTIONS, CURLUPART_QUERY, CURLUPART_FRAGMENT}) {
        if (!part(url.get(), extra).empty()) malformed();
    }
    Base base{part(url.get(), CURLUPART_SCHEME), part(url.get(), CURLUPART_HOST), part(url.get(), CURLUPART_PORT),
              part(url.get(), CURLUPART_PATH)};
    if (base.path == "/") base.path.clear();
    return base;
}

// A process uses a handful of base URLs (one per service and environment):
// each is taken apart once.
Base baseOf(const std::string& text) {
    static std::mutex* const lock = new std::mutex();
    static auto* const known = new std::map<std::string, Base>();
    constexpr size_t MAX_KNOWN = 32;
    {
        std::lock_guard<std::mutex> guard(*lock);
        const auto found = known->find(text);
        if (found != known->end()) return found->second;
    }
    Base base = split(text);
    std::lock_guard<std::mutex> guard(*lock);
    if (known->size() < MAX_KNOWN) known->emplace(text, base);
    return base;
}

}  // namespace

std::string UrlBuilder::build(const std::string& baseUrl, const std::string& path, const std::string& query) {
    const Base base = baseOf(baseUrl);
    std::string fullPath = base.path + path;
    if (fullPath.empty()) fullPath = "/";
    // Joined as text: libcurl's setters would rewrite the percent-encoding
    // (to lower case hexadecimal digits), and the services see the path as sent.
    std::string text = base.scheme + "://" + base.host + (base.port.empty() ? "" : ":" + base.port) + fullPath;
    if (!query.empty()) text += "?" + query;

    // What the transfer will see when libcurl parses the URL: the same host
    // and port, and the path and query exactly as joined (nothing of one
    // spilled into another, no fragment, no user). The text itself is sent.
    CurlUrlPtr check = parsed(text);
    if (part(check.get(), CURLUPART_HOST) != base.host || part(check.get(), CURLUPART_PORT) != base.port ||
        part(check.get(), CURLUPART_PATH) != fullPath || part(check.get(), CURLUPART_QUERY) != query) {
        malformed();
    }
    return text;
}

}  // namespace http
}  // namespace zelconnector
}  // namespace tarvex
