#ifndef TARVEX_ZELCONNECTOR_HTTP_REQUEST_REQUEST_H
#define TARVEX_ZELCONNECTOR_HTTP_REQUEST_REQUEST_H

#include "tarvex/zelconnector/http/request/RequestMethod.h"

#include <map>
#include <memory>
#include <string>

namespace tarvex {
namespace zelconnector {
namespace http {
namespace request {

// One HTTP exchange with an absolute URL, as the HTTP client executes it.
// Header and tag maps are optional (null) and owned by the request; the tag
// values themselves are opaque and not owned. A header name or value holding
// CR, LF or NUL would add header lines of its own: such a request is never
// made, the constructor and the builder throw a transport error envelope.
class Request {
public:
    using Headers = std::map<std::string, std::string>;
    using Tags = std::map<std::string, void*>;

    class Builder;

    // Takes ownership of both maps (either may be null).
    // Throws std::runtime_error for a header with CR, LF or NUL.
    Request(std::string url, RequestMethod method, Headers* headers, std::string body, Tags* tags);
    // Copies are deep: the copy owns maps of its own.
    Request(const Request& other);
    Request& operator=(const Request& other);
    virtual ~Request();

    const std::string url() const;
    RequestMethod method() const;
    const std::string body() const;
    const Headers* headers() const;
    const Tags* tags() const;

    // Hand the map over to the caller, leaving the request without one.
    Headers* pickHeaders();
    Tags* pickTags();

    // "Request{method=N, url=U[, headers=[name:value, ...]]}"
    std::string toString() const;
    bool isHttps() const;

private:
    static void requireSafeHeaders(const Headers* headers);

    std::string url_;
    RequestMethod method_;
    std::unique_ptr<Headers> headers_;
    std::string body_;
    std::unique_ptr<Tags> tags_;
};

// Assembles a Request step by step; every setter returns the builder.
class Request::Builder {
public:
    Builder();
    // Copies URL, method and body and takes over the request's maps.
    explicit Builder(Request& request);
    Builder(const Builder&) = delete;
    Builder& operator=(const Builder&) = delete;
    ~Builder();

    Builder& url(const std::string& url);
    Builder& method(RequestMethod method, std::string body);
    Builder& header(const std::string& name, const std::string& value);
    Builder& removeHeader(const std::string& name);
    // Adopts `headers` or merges it into the builder's map (given entries win);
    // either way the builder owns it afterwards and `headers` is set to null.
    Builder& headers(Headers*& headers);
    Builder& get();
    Builder& head();
    Builder& post(std::string body);
    Builder& put(std::string body);
    Builder& patch(std::string body);
    Builder& delete_(std::string body);

    // A new request owned by the caller; the maps move into it. Throws
    // std::runtime_error, building nothing, for a header with CR, LF or NUL.
    Request* build();

private:
    std::string url_;
    RequestMethod method_ = RequestMethod::GET;
    std::unique_ptr<Headers> headers_;
    std::string body_;
    std::unique_ptr<Tags> tags_;
};

}  // namespace request
}  // namespace http
}  // namespace zelconnector
}  // namespace tarvex

#endif
