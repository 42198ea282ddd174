/*
 * An HTTP request that owns its header and tag maps, and a builder that assembles one. Headers are
 * checked for line breaks and NUL characters both when a request is constructed and when a builder
 * builds; a bad header raises a TransportFailure that marks the request as unsent. Copies
 * deep-copy both maps, while the pick methods and the builder made from a request take the maps
 * away from it.
 */
#include "tarvex/zelconnector/http/request/Request.h"

#include "tarvex/zelconnector/http/policy/TransportFailure.h"

#include <cstring>
#include <utility>

namespace tarvex {
namespace zelconnector {
namespace http {
namespace request {

namespace {

template <typename Map>
std::unique_ptr<Map> copyOf(const std::unique_ptr<Map>& map) {
    if (!map) return nullptr;
    return std::make_unique<Map>(*map);
}

bool breaksHeaderLine(const std::string& text) {
    const char* data = text.data();
    const size_t size = text.size();
    // memchr scans the full size, so it finds a NUL inside the string where a C-string search
    // would stop.
    return std::memchr(data, '\r', size) != nullptr || std::memchr(data, '\n', size) != nullptr ||
           std::memchr(data, '\0', size) != nullptr;
}

}  // namespace

Request::Request(std::string url, RequestMethod method, Headers* headers, std::string body, Tags* tags)
    : url_(std::move(url)), method_(method), headers_(headers), body_(std::move(body)), tags_(tags) {
    // Runs after the member has taken ownership, so when it throws, the headers are freed along
    // with the half-built request.
    requireSafeHeaders(headers_.get());
}

void Request::requireSafeHeaders(const Headers* headers) {
    if (headers == nullptr) return;
    for (const auto& header : *headers) {
        if (breaksHeaderLine(header.first) || breaksHeaderLine(header.second)) {
            // Code -1 and false: the request was refused before any byte could be sent.
            throw TransportFailure(-1, "CURL request failed: a header holds a line break or a NUL character", false);
        }
    }
}

Request::Request(const Request& other)
    : url_(other.url_),
      method_(other.method_),
      headers_(copyOf(other.headers_)),
      body_(other.body_),
      tags_(copyOf(other.tags_)) {}

Request& Request::operator=(const Request& other) {
    if (this != &other) {
        // Both maps are copied before any member changes, so a failed copy leaves the target as it
        // was.
        auto headers = copyOf(other.headers_);
        auto tags = copyOf(other.tags_);
        url_ = other.url_;
        method_ = other.method_;
        body_ = other.body_;
        headers_ = std::move(headers);
        tags_ = std::move(tags);
    }
    return *this;
}

Request::~Request() = default;

const std::string Request::url() const { return url_; }

RequestMethod Request::method() const { return method_; }

const std::string Request::body() const { return body_; }

const Request::Headers* Request::headers() const { return headers_.get(); }

const Request::Tags* Request::tags() const { return tags_.get(); }

// The caller owns the returned map, and the request is left without headers.
Request::Headers* Request::pickHeaders() { return headers_.release(); }

Request::Tags* Request::pickTags() { return tags_.release(); }

std::string Request::toString() const {
    // The method appears as its enum number, and each header value is shown in full.
    std::string text = "Request{method=" + std::to_string(static_cast<std::int32_t>(method_)) + ", url=" + url_;
    if (headers_ && !headers_->empty()) {
        text += ", headers=[";
        const char* separator = "";
        for (const auto& entry : *headers_) {
            text += separator;
            text += entry.first + ":" + entry.second;
            separator = ", ";
        }
        text += "]";
    }
    text += "}";
    return text;
}

// The scheme comparison is case-sensitive; a URL shorter than 8 characters does not match.
bool Request::isHttps() const { return url_.compare(0, 8, "https://") == 0; }

Request::Builder::Builder() = default;

// Takes the maps away from `request`, which keeps its URL, method and body but is left with no
// headers or tags.
Request::Builder::Builder(Request& request)
    : url_(request.url_),
      method_(request.method_),
      headers_(request.pickHeaders()),
      body_(request.body_),
      tags_(request.pickTags()) {}

Request::Builder::~Builder() = default;

Request::Builder& Request::Builder::url(const std::string& url) {
    url_ = url;
    return *this;
}

Request::Builder& Request::Builder::method(RequestMethod method, std::string body) {
    method_ = method;
    body_ = std::move(body);
    return *this;
}

Request::Builder& Request::Builder::header(const std::string& name, const std::string& value) {
    if (!headers_) {
        headers_ = std::make_unique<Headers>();
    }
    (*headers_)[name] = value;
    return *this;
}

Request::Builder& Request::Builder::removeHeader(const std::string& name) {
    if (headers_) {
        headers_->erase(name);
    }
    return *this;
}

Request::Builder& Request::Builder::headers(Headers*& headers) {
    // Owns the given map from here on and nulls the caller's pointer, so the caller must not free
    // it; entries of the given map replace same-named entries already present.
    std::unique_ptr<Headers> given(headers);
    headers = nullptr;
    if (!given) {
        return *this;
    }
    if (!headers_) {
        headers_ = std::move(given);
    } else {
        for (auto& entry : *given) {
            (*headers_)[entry.first] = std::move(entry.second);
        }
    }
    return *this;
}

// GET and HEAD keep whatever body was set before.
Request::Builder& Request::Builder::get() { return method(RequestMethod::GET, body_); }

Request::Builder& Request::Builder::head() { return method(RequestMethod::HEAD, body_); }

Request::Builder& Request::Builder::post(std::string body) { return method(RequestMethod::POST, std::move(body)); }

Request::Builder& Request::Builder::put(std::string body) { return method(RequestMethod::PUT, std::move(body)); }

Request::Builder& Request::Builder::patch(std::string body) { return method(RequestMethod::PATCH, std::move(body)); }

Request::Builder& Request::Builder::delete_(std::string body) { return method(RequestMethod::DELETE, std::move(body)); }

Request* Request::Builder::build() {
    // The check runs before anything moves, so a throw leaves the builder unchanged; on success
    // the builder gives up its maps and the caller owns the returned request.
    requireSafeHeaders(headers_.get());
    // Built with null maps so the constructor's check has nothing to do, then given the builder's
    // maps.
    auto request = std::make_unique<Request>(url_, method_, nullptr, body_, nullptr);
    request->headers_ = std::move(headers_);
    request->tags_ = std::move(tags_);
    return request.release();
}

}  // namespace request
}  // namespace http
}  // namespace zelconnector
}  // namespace tarvex
