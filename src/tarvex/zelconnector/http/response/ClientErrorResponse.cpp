/*
 * A client-error response that adds a message and the response body to the base fields. Both JSON
 * methods run the base first and then handle the two extra keys at the same level, so text written
 * by toJson reads back with initFromJson.
 */
#include "tarvex/zelconnector/http/response/ClientErrorResponse.h"

#include <utility>

namespace tarvex {
namespace zelconnector {
namespace http {
namespace response {

namespace {

const char* const MESSAGE_KEY = "message";
const char* const BODY_KEY = "body";

}  // namespace

// This constructor sets the type to ClientError, and the base takes ownership of `headers`.
ClientErrorResponse::ClientErrorResponse(std::string message, std::string body, int statusCode, Headers* headers)
    : ApiResponse(ResponseType::ClientError, statusCode, headers),
      message_(std::move(message)),
      body_(std::move(body)) {}

void ClientErrorResponse::initFromJson(tarvex::tools::JsonFile& json) {
    ApiResponse::initFromJson(json);
    message_ = json.getString(MESSAGE_KEY);
    body_ = json.getString(BODY_KEY);
}

void ClientErrorResponse::toJson(tarvex::tools::JsonFile& json) const {
    ApiResponse::toJson(json);
    json.setString(MESSAGE_KEY, message_);
    json.setString(BODY_KEY, body_);
}

std::string ClientErrorResponse::message() const { return message_; }

std::string ClientErrorResponse::body() const { return body_; }

}  // namespace response
}  // namespace http
}  // namespace zelconnector
}  // namespace tarvex
