/*
 * Holds a reply's kind, HTTP status code, body and headers, with the headers kept in a
 * HeaderBlock. One constructor fills the block from a raw pointer and the other moves a block in.
 * Callers read the headers through headers() or take them with pickHeaderBlock() or pickHeaders().
 */
#include "tarvex/zelconnector/http/response/Response.h"

#include <utility>

namespace tarvex {
namespace zelconnector {
namespace http {
namespace response {

Response::Response(ResponseType code, int statusCode, const std::string& body, Headers* headers)
    : code_(code), statusCode_(statusCode), headers_(headers), body_(body) {}

Response::Response(ResponseType code, int statusCode, std::string body, HeaderBlock headers)
    : code_(code), statusCode_(statusCode), headers_(std::move(headers)), body_(std::move(body)) {}

ResponseType Response::code() const { return code_; }

int Response::statusCode() const { return statusCode_; }

const Response::Headers* Response::headers() const { return headers_.get(); }

// Moves the member out, so headers() afterwards sees whatever a moved-from HeaderBlock holds.
HeaderBlock Response::pickHeaderBlock() { return std::move(headers_); }

const std::string Response::body() const { return body_; }

Response::Headers* Response::pickHeaders() { return headers_.pick(); }

}  // namespace response
}  // namespace http
}  // namespace zelconnector
}  // namespace tarvex
