#ifndef TARVEX_ZELCONNECTOR_HTTP_RESPONSE_REDIRECTIONRESPONSE_H
#define TARVEX_ZELCONNECTOR_HTTP_RESPONSE_REDIRECTIONRESPONSE_H

#include "tarvex/zelconnector/http/response/ApiResponse.h"

namespace tarvex {
namespace zelconnector {
namespace http {
namespace response {

// A 3xx result; the envelope has no members beyond the common ones.
class RedirectionResponse : public ApiResponse {
public:
    RedirectionResponse(int statusCode, Headers* headers);
};

}  // namespace response
}  // namespace http
}  // namespace zelconnector
}  // namespace tarvex

#endif
