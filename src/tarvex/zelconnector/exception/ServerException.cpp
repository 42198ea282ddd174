/*
 * Builds an exception from the raw text of a server error response. The text is decoded as a
 * ServerErrorResponse, and its body and status code become the message and code, both marked as
 * set.
 */
#include "tarvex/zelconnector/exception/ServerException.h"

#include "tarvex/zelconnector/http/response/ServerErrorResponse.h"

#include <sstream>

namespace tarvex {
namespace zelconnector {
namespace exception {

ServerException::ServerException(const std::string& serverErrorResponse) : Exception() {
    http::response::ServerErrorResponse response("", "", -1, new http::response::ApiResponse::Headers());
    std::istringstream in(serverErrorResponse);
    response.decode(in);
    setName("ServerException");
    setStdMessage(response.body());
    setCode(response.statusCode());
}

}  // namespace exception
}  // namespace zelconnector
}  // namespace tarvex
