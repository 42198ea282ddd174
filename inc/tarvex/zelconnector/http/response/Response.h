#ifndef TARVEX_ZELCONNECTOR_HTTP_RESPONSE_RESPONSE_H
#define TARVEX_ZELCONNECTOR_HTTP_RESPONSE_RESPONSE_H

#include "tarvex/zelconnector/http/response/HeaderBlock.h"
#include "tarvex/zelconnector/http/response/ResponseType.h"

#include <map>
#include <memory>
#include <string>

namespace tarvex {
namespace zelconnector {
namespace http {
namespace response {

// The raw result of one HTTP exchange as the HTTP client returns it.
class Response {
public:
    using Headers = std::map<std::string, std::string>;

    // Takes ownership of `headers` (may be null).
    Response(ResponseType code, int statusCode, const std::string& body, Headers* headers);
    // The header map parsed from `headers` when it is first read.
    Response(ResponseType code, int statusCode, std::string body, HeaderBlock headers);

    ResponseType code() const;
    int statusCode() const;
    const Headers* headers() const;
    // The body as received, or the path of the file a download was written to.
    const std::string body() const;

    // Hands the header map to the caller; the response keeps none.
    Headers* pickHeaders();
    // The same, still unparsed.
    HeaderBlock pickHeaderBlock();

private:
    ResponseType code_;
    int statusCode_;
    HeaderBlock headers_;
    std::string body_;
};

}  // namespace response
}  // namespace http
}  // namespace zelconnector
}  // namespace tarvex

#endif
