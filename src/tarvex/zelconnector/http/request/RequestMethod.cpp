/*
 * Maps each request method to its HTTP name, for use in requests and log text.
 */
#include "tarvex/zelconnector/http/request/RequestMethod.h"

namespace tarvex {
namespace zelconnector {
namespace http {
namespace request {

const char* methodName(RequestMethod method) {
    switch (method) {
        case RequestMethod::GET:
            return "GET";
        case RequestMethod::POST:
            return "POST";
        case RequestMethod::PUT:
            return "PUT";
        case RequestMethod::DELETE:
            return "DELETE";
        case RequestMethod::PATCH:
            return "PATCH";
        case RequestMethod::HEAD:
            return "HEAD";
        case RequestMethod::OPTIONS:
            return "OPTIONS";
    }
    // Reached only by a value outside the enumerators; the neutral word keeps log text such as
    // "Repeating request" readable.
    return "request";
}

}  // namespace request
}  // namespace http
}  // namespace zelconnector
}  // namespace tarvex
