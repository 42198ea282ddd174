#ifndef TARVEX_ZELCONNECTOR_HTTP_RESPONSE_RESPONSETYPE_H
#define TARVEX_ZELCONNECTOR_HTTP_RESPONSE_RESPONSETYPE_H

#include <cstdint>

namespace tarvex {
namespace zelconnector {
namespace http {
namespace response {

// Status class of a response; the numbers are the "code" of the response
// envelope and never change.
enum class ResponseType : std::int32_t {
    Success = 0,        // 200 to 299
    Informational = 1,  // 100 to 199
    Redirection = 2,    // 300 to 399
    ClientError = 3,    // 400 to 499, and every status outside 100 to 599
    ServerError = 4,    // 500 to 599
    ConnectError = 5,   // no HTTP exchange took place
};

}  // namespace response
}  // namespace http
}  // namespace zelconnector
}  // namespace tarvex

#endif
