#include "tarvex/zelconnector/http/response/Response.h"

namespace tarvex {
namespace zelconnector {
namespace http {
namespace response {

Response::Response(ResponseType code, int statusCode, const std::string& body, Headers* headers)
    : code_(code), statusCode_(statusCode), headers_(headers), body_(body) {}

ResponseType Response::code() const { return code_; }

int Response::statusCode() const { return statusCode_; }

const Response::Headers* Response::headers() const { return headers_.get(); }

const std::string Response::body() const { return body_; }

Response::Headers* Response::pickHeaders() { return headers_.release(); }

}  // namespace response
}  // namespace http
}  // namespace zelconnector
}  // namespace tarvex
