#ifndef TARVEX_ZELCONNECTOR_HTTP_URLBUILDER_H
#define TARVEX_ZELCONNECTOR_HTTP_URLBUILDER_H

#include <string>

namespace tarvex {
namespace zelconnector {
namespace http {

// Joins a service's base URL, an operation's path and its query, using
// libcurl's URL API to take the base apart and to check that the URL libcurl
// will parse has exactly the host, port, path and query intended: no part can
// spill into another.
class UrlBuilder {
public:
    // base + path + ("?" + query when not empty). `base` holds a scheme, a
    // host, an optional port and an optional path, nothing else; `path` and
    // `query` are already percent-encoded. Anything else is thrown as a
    // transport error envelope, the one libcurl gives a malformed URL.
    static std::string build(const std::string& baseUrl, const std::string& path, const std::string& query);
};

}  // namespace http
}  // namespace zelconnector
}  // namespace tarvex

#endif
