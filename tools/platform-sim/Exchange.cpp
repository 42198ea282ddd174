/*
 * Helpers through which services read a SimRequest and build a SimReply. Header lookups ignore
 * case, and the reply factories fill in status, body and content type, with header() chaining
 * extra headers onto a reply.
 */
#include "Exchange.h"

#include "Text.h"

namespace zelsim {

std::string SimRequest::header(const std::string& name) const {
    const std::string wanted = text::toLower(name);
    // The scan returns the first matching header, so only the first of a repeated header is seen.
    // An absent header and an empty one both give empty text; hasHeader tells them apart.
    for (const auto& h : headers) {
        if (text::toLower(h.first) == wanted) return h.second;
    }
    return "";
}

bool SimRequest::hasHeader(const std::string& name) const {
    const std::string wanted = text::toLower(name);
    for (const auto& h : headers) {
        if (text::toLower(h.first) == wanted) return true;
    }
    return false;
}

std::string SimRequest::param(const std::string& name) const {
    const auto it = params.find(name);
    // When a parameter repeats, multimap::find returns one element with that key.
    return it == params.end() ? std::string() : it->second;
}

SimReply SimReply::json(int status, const nlohmann::ordered_json& body) {
    SimReply reply;
    reply.status = status;
    reply.body = body.dump();
    reply.contentType = "application/json";
    return reply;
}

SimReply SimReply::problem(int status, const std::string& title, const std::string& detail, const std::string& code) {
    nlohmann::ordered_json doc;
    doc["type"] = "about:blank";
    doc["title"] = title;
    doc["status"] = status;
    doc["detail"] = detail;
    if (!code.empty()) doc["code"] = code;
    SimReply reply;
    reply.status = status;
    reply.body = doc.dump();
    reply.contentType = "application/problem+json";
    return reply;
}

// Body and contentType are left empty.
SimReply SimReply::empty(int status) {
    SimReply reply;
    reply.status = status;
    return reply;
}

SimReply& SimReply::header(const std::string& name, const std::string& value) {
    // Headers are appended rather than replaced, so setting the same name twice keeps both
    // entries.
    headers.emplace_back(name, value);
    return *this;
}

}  // namespace zelsim
