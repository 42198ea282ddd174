#ifndef TARVEX_ZELCONNECTOR_P720CONTEXT_H
#define TARVEX_ZELCONNECTOR_P720CONTEXT_H

#include "tarvex/zelconnector/P720Configuration.h"
#include "tarvex/zelconnector/TokenManager.h"
#include "tarvex/zelconnector/http/HttpClient.h"

#include <string>

namespace tarvex {
namespace zelconnector {

// The process-wide context bound to an application's data directory. The
// first getInstance(path) creates it, a call naming another path replaces it,
// and nothing destroys it at exit. Not thread-safe: callers must not run
// exported functions concurrently.
class P720Context {
public:
    // The context for `path`, created or replacing the current one when its
    // path differs (exact text comparison).
    static P720Context* getInstance(const std::string& path);
    // The current context, or null before the first getInstance(path).
    static P720Context* getInstance();

    // Not null, 36 characters, "-" at 8, 13, 18 and 23, hexadecimal digits
    // (either case) elsewhere.
    static bool isValidUUID(const char* uuid);

    // Base URL of the device-authentication service for this environment.
    std::string getAuthBase();
    // "https://api." + environment + "." + service domain + servicePath.
    std::string getApiBase(const std::string& servicePath);
    // The merchant's bearer token, from tokenManager.getAccessToken.
    std::string getToken(const std::string& merchantId);

    P720Context(const P720Context&) = delete;
    P720Context& operator=(const P720Context&) = delete;

    // Members are constructed in this order.
    const std::string applicationPath;
    P720Configuration config;
    std::string environment;  // fixed for the context's life
    // Every request of the process is executed through this client.
    http::HttpClient httpClient;
    // Hands out the merchants' access tokens; built on (applicationPath,
    // getAuthBase()), after httpClient.
    TokenManager tokenManager;

    static const std::string authBasePrefix;
    static const std::string authBaseSufix;

private:
    explicit P720Context(const std::string& path);
    ~P720Context();

    static P720Context* gP720Context;
};

}  // namespace zelconnector
}  // namespace tarvex

#endif
