/*
 * Carries an informational reply's status text on top of the common ApiResponse fields. It reads
 * and writes that text in a JsonFile under the "statusText" key, each time after the base class
 * has handled its own members.
 */
#include "tarvex/zelconnector/http/response/InformationalResponse.h"

#include <utility>

namespace tarvex {
namespace zelconnector {
namespace http {
namespace response {

namespace {

const char* const STATUS_TEXT_KEY = "statusText";

}  // namespace

InformationalResponse::InformationalResponse(std::string statusText, int statusCode, Headers* headers)
    : ApiResponse(ResponseType::Informational, statusCode, headers), statusText_(std::move(statusText)) {}

void InformationalResponse::initFromJson(tarvex::tools::JsonFile& json) {
    ApiResponse::initFromJson(json);
    statusText_ = json.getString(STATUS_TEXT_KEY);
}

void InformationalResponse::toJson(tarvex::tools::JsonFile& json) const {
    ApiResponse::toJson(json);
    json.setString(STATUS_TEXT_KEY, statusText_);
}

// Returns a copy, so the caller may keep it after the response is gone.
std::string InformationalResponse::statusText() const { return statusText_; }

}  // namespace response
}  // namespace http
}  // namespace zelconnector
}  // namespace tarvex
