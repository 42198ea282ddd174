#ifndef TARVEX_ZELCONNECTOR_HTTP_PROXYURL_H
#define TARVEX_ZELCONNECTOR_HTTP_PROXYURL_H

#include "proxy_settings.h"

#include <string>

namespace tarvex {
namespace zelconnector {
namespace http {

// The proxy URL libcurl is given for the stored proxy settings.
class ProxyUrl {
public:
    // The host as a URL writes it: an IPv6 literal ("::1", "fd00::10") gets
    // the brackets libcurl needs ("[::1]"); a name, an IPv4 address or a
    // host already in brackets stays as it is.
    static std::string host(const std::string& host);
    // "http://HOST:PORT" or "socks5://HOST:PORT"; "" for DIRECT and unknown types.
    static std::string of(ProxyType type, const std::string& host, int port);
};

}  // namespace http
}  // namespace zelconnector
}  // namespace tarvex

#endif
