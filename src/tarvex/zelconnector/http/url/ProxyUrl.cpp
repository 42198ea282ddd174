#include "tarvex/zelconnector/http/url/ProxyUrl.h"

namespace tarvex {
namespace zelconnector {
namespace http {

std::string ProxyUrl::host(const std::string& host) {
    // Any colon marks an IPv6 literal, which needs brackets so the port separator stays
    // unambiguous: "::1" becomes "[::1]". A host holding either bracket is left as given.
    const bool ipv6Literal = host.find(':') != std::string::npos;
    const bool bracketed = host.find('[') != std::string::npos || host.find(']') != std::string::npos;
    return ipv6Literal && !bracketed ? "[" + host + "]" : host;
}

std::string ProxyUrl::of(ProxyType type, const std::string& host, int port) {
    const char* scheme = type == HTTP ? "http://" : type == SOCKS ? "socks5://" : nullptr;
    // Any other proxy type yields an empty string.
    if (scheme == nullptr) return "";
    return scheme + ProxyUrl::host(host) + ":" + std::to_string(port);
}

}  // namespace http
}  // namespace zelconnector
}  // namespace tarvex
