// One request as the simulator's services see it, and the reply they give.
#pragma once

#include <nlohmann/json.hpp>

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace zelsim {

struct SimRequest {
    std::string host;                                          // "api" or "auth"
    std::string method;                                        // upper case
    std::string path;                                          // without the query, percent-decoded
    std::string query;                                         // raw text after "?", empty when none
    std::multimap<std::string, std::string> params;            // decoded query parameters
    std::vector<std::pair<std::string, std::string>> headers;  // as received
    std::string body;
    std::string clientSubject;   // subject of the TLS client certificate
    std::string clientDeviceId;  // identifier derived from that certificate

    // Case-insensitive header lookup; empty when absent.
    std::string header(const std::string& name) const;
    bool hasHeader(const std::string& name) const;
    bool hasParam(const std::string& name) const { return params.count(name) != 0; }
    std::string param(const std::string& name) const;
};

struct SimReply {
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    std::string contentType;

    static SimReply json(int status, const nlohmann::ordered_json& body);
    // An application/problem+json reply. `code` (an error code of the platform) is added
    // as "code" when not empty.
    static SimReply problem(int status, const std::string& title, const std::string& detail,
                            const std::string& code = "");
    static SimReply empty(int status);
    SimReply& header(const std::string& name, const std::string& value);
};

}  // namespace zelsim
