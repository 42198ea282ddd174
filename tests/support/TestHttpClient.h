// A plain libcurl client for tests that talk to the platform simulator directly:
// mutual TLS, host rerouting with CONNECT_TO, the simulator's CA as the only trust.
#pragma once

#include <nlohmann/json.hpp>

#include <map>
#include <string>
#include <vector>

namespace zeltest {

struct HttpCall {
    std::string method = "GET";
    std::string url;
    std::vector<std::string> headers;  // "Name: value"
    std::string body;
    bool sendBody = false;               // also send an empty body (Content-Length: 0)
    std::vector<std::string> connectTo;  // "HOST:PORT:ADDRESS:PORT"
    std::string caFile;                  // empty: no TLS peer verification setting
    std::string certFile;                // empty: no client certificate
    std::string keyFile;
    long timeoutMs = 15000;
};

struct HttpResult {
    int curlCode = 0;   // CURLcode; 0 when an HTTP exchange took place
    std::string error;  // curl's error text when curlCode is not 0
    long status = 0;
    std::map<std::string, std::string> headers;  // names in lower case; the last value wins
    std::string body;

    bool ok() const { return curlCode == 0; }
    std::string header(const std::string& name) const;
    // The body parsed as JSON (a discarded value when it is not JSON).
    nlohmann::json json() const;
};

class TestHttpClient {
public:
    static HttpResult perform(const HttpCall& call);
};

}  // namespace zeltest
