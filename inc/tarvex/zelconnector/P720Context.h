#ifndef TARVEX_ZELCONNECTOR_P720CONTEXT_H
#define TARVEX_ZELCONNECTOR_P720CONTEXT_H

#include "tarvex/zelconnector/P720Configuration.h"
#include "tarvex/zelconnector/TokenManager.h"
#include "tarvex/zelconnector/http/HttpClient.h"
#include "tarvex/zelconnector/http/HttpTransport.h"
#include "tarvex/zelconnector/http/policy/TransferLimits.h"
#include "tarvex/zelconnector/http/policy/TransferSettings.h"

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>

namespace tarvex {
namespace zelconnector {

// The context of an application's data directory: its parameters, its HTTP
// client (with the connections and TLS sessions kept for later calls) and
// its token manager.
//
// Contexts are shared and reference-counted. The library keeps the contexts
// of the RECENT_PATHS paths used last, so that an application alternating
// between paths keeps its connections; a context leaves that set when older
// paths push it out, and is destroyed once no running call still uses it.
// Each exported call binds the context of its path to its own thread for as
// long as it runs (a Binding), so calls on other threads naming other paths
// never touch it.
class P720Context {
public:
    // The context for `path` (exact text comparison), bound to the calling
    // thread. A path other than the one bound most recently in the process
    // gets a fresh context when its parameters now name another environment,
    // as a context reads its environment once, when it is built.
    static P720Context* getInstance(const std::string& path);
    // The context bound to the calling thread; else the one bound most
    // recently in the process; null before the first getInstance(path).
    static P720Context* getInstance();

    // Restores, when it ends, the calling thread's binding as it was when it
    // began: the context an exported call bound is released with the call.
    class Binding {
    public:
        Binding();
        ~Binding();
        Binding(const Binding&) = delete;
        Binding& operator=(const Binding&) = delete;

    private:
        std::shared_ptr<P720Context> saved_;
    };

    static constexpr size_t RECENT_PATHS = 4;

    // Not null, 36 characters, "-" at 8, 13, 18 and 23, hexadecimal digits
    // (either case) elsewhere.
    static bool isValidUUID(const char* uuid);

    // Base URL of the device-authentication service for this environment.
    std::string getAuthBase();
    // "https://api." + environment + "." + service domain + servicePath.
    std::string getApiBase(const std::string& servicePath);
    // The merchant's bearer token, from tokenManager.getAccessToken.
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
    // Every request of this context is executed through this client.
    http::HttpClient httpClient;
    // Hands out the merchants' access tokens; built on (applicationPath,
    // getAuthBase()), after httpClient.
    TokenManager tokenManager;

    static const std::string authBasePrefix;
    static const std::string authBaseSufix;

private:
    explicit P720Context(const std::string& path);
    ~P720Context();

    static std::shared_ptr<P720Context> create(const std::string& path);
    static std::shared_ptr<P720Context> bind(const std::string& path);

    std::mutex lock_;  // guards the two members below
    http::TransferLimits limits_;
    std::shared_ptr<http::HttpTransport> transport_;
};

}  // namespace zelconnector
}  // namespace tarvex

#endif
