/*
 * Adds a server error's message and body text to the common ApiResponse fields. Both strings
 * round-trip through a JsonFile under the "message" and "body" keys, after the base class reads or
 * writes its own members.
 */
#include "tarvex/zelconnector/http/response/ServerErrorResponse.h"

#include <utility>

namespace tarvex {
namespace zelconnector {
namespace http {
namespace response {

namespace {

const char* const MESSAGE_KEY = "message";
const char* const BODY_KEY = "body";

}  // namespace

ServerErrorResponse::ServerErrorResponse(std::string message, std::string body, int statusCode, Headers* headers)
    : ApiResponse(ResponseType::ServerError, statusCode, headers),
      message_(std::move(message)),
      body_(std::move(body)) {}

void ServerErrorResponse::initFromJson(tarvex::tools::JsonFile& json) {
    ApiResponse::initFromJson(json);
    // Both fields are assigned from the JSON, replacing whatever the constructor stored.
    message_ = json.getString(MESSAGE_KEY);
    body_ = json.getString(BODY_KEY);
}

void ServerErrorResponse::toJson(tarvex::tools::JsonFile& json) const {
    ApiResponse::toJson(json);
    json.setString(MESSAGE_KEY, message_);
    json.setString(BODY_KEY, body_);
}

std::string ServerErrorResponse::message() const { return message_; }

std::string ServerErrorResponse::body() const { return body_; }

}  // namespace response
}  // namespace http
}  // namespace zelconnector
}  // namespace tarvex
