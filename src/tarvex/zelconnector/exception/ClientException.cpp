/*
 * Builds an exception from the raw text of a client error response. The text is decoded as a
 * ClientErrorResponse, and its body and status code become the message and code, both marked as
 * set.
 */
#include "tarvex/zelconnector/exception/ClientException.h"

#include "tarvex/zelconnector/http/response/ClientErrorResponse.h"

#include <sstream>

namespace tarvex {
namespace zelconnector {
namespace exception {

ClientException::ClientException(const std::string& clientErrorResponse) : Exception() {
    http::response::ClientErrorResponse response("", "", -1, new http::response::ApiResponse::Headers());
    std::istringstream in(clientErrorResponse);
    response.decode(in);
    setName("ClientException");
    setStdMessage(response.body());
    setCode(response.statusCode());
}

}  // namespace exception
}  // namespace zelconnector
}  // namespace tarvex
