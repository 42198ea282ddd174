#include "tarvex/zelconnector/http/url/UrlBuilder.h"

#include "tarvex/zelconnector/http/policy/TransportFailure.h"
#include "tarvex/zelconnector/threads/ForkLocks.h"

#include <curl/curl.h>

#include <cstring>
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
    std::mutex& lock = ForkLocks::single(ForkLocks::URL_CACHE);
    static auto* const known = new std::map<std::string, Base>();
    constexpr size_t MAX_KNOWN = 32;
    {
        std::lock_guard<std::mutex> guard(lock);
        const auto found = known->find(text);
        if (found != known->end()) return found->second;
    }
    Base base = split(text);
    std::lock_guard<std::mutex> guard(lock);
    if (known->size() < MAX_KNOWN) known->emplace(text, base);
    return base;
}

// Characters a path may hold as they are (RFC 3986 pchar and "/"); a "%"
// must start an escape. libcurl keeps such a path as it is, apart from
// removing "." and ".." segments, which are refused below.
bool pathCharacter(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           (c != 0 && std::strchr("-._~!$&'()*+,;=:@/", c) != nullptr);
}

bool hexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }

// Every character in the class (with "?" too in a query), every "%" the
// start of an escape.
bool wellFormed(const std::string& text, bool query) {
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '%') {
            if (i + 2 >= text.size() || !hexDigit(text[i + 1]) || !hexDigit(text[i + 2])) return false;
            i += 2;
        } else if (!pathCharacter(static_cast<unsigned char>(c)) && !(query && c == '?')) {
            return false;
        }
    }
    return true;
}

// A "." or ".." segment, which libcurl would remove with what it names.
bool hasDotSegment(const std::string& path) {
    for (size_t start = 0; start < path.size();) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        const size_t length = end - start;
        if ((length == 1 && path[start] == '.') || (length == 2 && path.compare(start, 2, "..") == 0)) return true;
        start = end + 1;
    }
    return false;
}

}  // namespace

std::string UrlBuilder::build(const std::string& baseUrl, const std::string& path, const std::string& query) {
    const Base base = baseOf(baseUrl);
    std::string fullPath = base.path + path;
    if (fullPath.empty()) fullPath = "/";
    // The joined URL is what libcurl parses: the host and port are the base's
    // (taken apart by libcurl once), and the path and query must reach it
    // exactly as joined (nothing of one spilled into another, no fragment, no
    // user, nothing libcurl would rewrite). The character classes ensure it
    // without parsing the URL again.
    if (fullPath.front() != '/' || !wellFormed(fullPath, false) || hasDotSegment(fullPath) ||
        !wellFormed(query, true)) {
        malformed();
    }
    // Joined as text: libcurl's setters would rewrite the percent-encoding
    // (to lower case hexadecimal digits), and the services see the path as sent.
    std::string text;
    text.reserve(base.scheme.size() + 3 + base.host.size() + 1 + base.port.size() + fullPath.size() + 1 + query.size());
    text += base.scheme;
    text += "://";
    text += base.host;
    if (!base.port.empty()) {
        text += ':';
        text += base.port;
    }
    text += fullPath;
    if (!query.empty()) {
        text += '?';
        text += query;
    }
    return text;
}

}  // namespace http
}  // namespace zelconnector
}  // namespace tarvex
