#include "tarvex/zelconnector/http/response/RedirectionResponse.h"

namespace tarvex {
namespace zelconnector {
namespace http {
namespace response {

RedirectionResponse::RedirectionResponse(int statusCode, Headers* headers)
    : ApiResponse(ResponseType::Redirection, statusCode, headers) {}

}  // namespace response
}  // namespace http
}  // namespace zelconnector
}  // namespace tarvex
