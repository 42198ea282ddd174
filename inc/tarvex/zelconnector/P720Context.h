#ifndef TARVEX_ZELCONNECTOR_P720CONTEXT_H
#define TARVEX_ZELCONNECTOR_P720CONTEXT_H

#include "tarvex/zelconnector/P720Configuration.h"
#include "tarvex/zelconnector/TokenManager.h"
#include "tarvex/zelconnector/http/HttpTransport.h"
#include "tarvex/zelconnector/http/policy/TransferLimits.h"
#include "tarvex/zelconnector/http/policy/TransferSettings.h"
#include "tarvex/zelconnector/threads/ForkLocks.h"

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>

namespace tarvex {
namespace zelconnector {
namespace http {
class HttpClient;
}  // namespace http

// The context of an application's data directory: its parameters, its HTTP
// client (with the connections and TLS sessions kept for later calls) and
// its token manager.
//
// Contexts are shared and reference-counted. The library keeps the contexts
// of the RECENT_PATHS paths used last, so that an application alternating
// between paths keeps its connections; a context leaves that set when older
// paths push it out, and is destroyed once no running call still uses it.
// Each exported call holds the context of its path in its CallContext for as
// long as it runs, and hands it down explicitly; nothing in the library looks
// a context up.
class P720Context {
public:
    // The context for `path` (exact text comparison). A path other than the
    // one used most recently in the process gets a fresh context when its
    // parameters now name another environment, as a context reads its
    // environment once, when it is built.
    static std::shared_ptr<P720Context> forPath(const std::string& path);

    // For callers of the written interface, who use the classes directly:
    // forPath(path), also made the calling thread's current context.
    static P720Context* getInstance(const std::string& path);
    // For callers of the written interface: the calling thread's current
    // context; else the one used most recently in the process; null before
    // the first use of a path. The library's own code never calls it.
    static P720Context* getInstance();
    // getInstance() as shared ownership, for the written interface's calls
    // (CallContext::orCurrent).
    static std::shared_ptr<P720Context> current();

    static constexpr size_t RECENT_PATHS = 4;

    // Not null, 36 characters, "-" at 8, 13, 18 and 23, hexadecimal digits
    // (either case) elsewhere.
    static bool isValidUUID(const char* uuid);

    // Base URL of the device-authentication service for this environment.
    std::string getAuthBase();
    // "https://api." + environment + "." + service domain + servicePath.
    std::string getApiBase(const std::string& servicePath);
    // The merchant's bearer token, from tokenManager.getAccessToken. Kept
    // because the written design names it: calls ask ServiceRequest::accessToken.
    std::string getToken(const std::string& merchantId);

    // What a transfer for this application needs: the proxy and reroutes of
    // one reading of the parameters file, the download folder and the limits.
    http::TransferSettings transferSettings();
    void setTransferLimits(const http::TransferLimits& limits);
    http::TransferLimits transferLimits();

    // The transport requests of this context go through: httpClient, unless
    // another one was put in its place (tests script their exchanges so).
    std::shared_ptr<http::HttpTransport> transport();
    void setTransport(std::shared_ptr<http::HttpTransport> transport);

    P720Context(const P720Context&) = delete;
    P720Context& operator=(const P720Context&) = delete;

    // Members are constructed in this order.
    const std::string applicationPath;
    P720Configuration config;
    const std::string environment;  // fixed for the context's life

private:
    // Owns httpClient; a pointer keeps libcurl's types out of this header.
    const std::unique_ptr<http::HttpClient> httpClientOwner_;

public:
    // Every request of this context is executed through this client.
    http::HttpClient& httpClient;
    // Hands out the merchants' access tokens; built on (applicationPath,
    // getAuthBase()), after httpClient.
    TokenManager tokenManager;

    static const std::string authBasePrefix;
    static const std::string authBaseSufix;

private:
    explicit P720Context(const std::string& path);
    ~P720Context();

    static std::shared_ptr<P720Context> create(const std::string& path);

    std::mutex& lock_ = ForkLocks::forInstance(ForkLocks::CONTEXT);  // guards the two members below
    http::TransferLimits limits_;
    std::shared_ptr<http::HttpTransport> transport_;
};

}  // namespace zelconnector
}  // namespace tarvex

#endif
