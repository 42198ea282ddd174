#ifndef TARVEX_ZELCONNECTOR_HTTP_REQUEST_REQUESTMETHOD_H
#define TARVEX_ZELCONNECTOR_HTTP_REQUEST_REQUESTMETHOD_H

#include <cstdint>

namespace tarvex {
namespace zelconnector {
namespace http {
namespace request {

// HTTP methods; the numbers appear in request traces and never change.
enum class RequestMethod : std::int32_t {
    GET = 0,
    POST = 1,
    PUT = 2,
    DELETE = 3,
    PATCH = 4,
    HEAD = 5,
    OPTIONS = 6,
};

// The method's name as sent ("GET", "POST", ...); "request" for a value
// outside the list.
const char* methodName(RequestMethod method);

}  // namespace request
}  // namespace http
}  // namespace zelconnector
}  // namespace tarvex

#endif
