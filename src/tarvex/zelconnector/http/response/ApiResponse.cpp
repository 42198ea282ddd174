/*
 * A response summary made of a response type, a status code and an optional header map, which can
 * be written to and read from a JsonFile. The headers sit in a HeaderBlock, which owns the map and
 * can hand it out. toJson and initFromJson use the same three keys, with the headers stored as a
 * nested object mapping each name to a string.
 */
#include "tarvex/zelconnector/http/response/ApiResponse.h"

#include <utility>

namespace tarvex {
namespace zelconnector {
namespace http {
namespace response {

namespace {

const char* const CODE_KEY = "code";
const char* const STATUS_CODE_KEY = "statusCode";
const char* const HEADERS_KEY = "headers";

}  // namespace

ApiResponse::ApiResponse(ResponseType code, int statusCode, Headers* headers)
    : code_(code), statusCode_(statusCode), headers_(headers) {}

ApiResponse::ApiResponse(ResponseType code, int statusCode, HeaderBlock headers)
    : code_(code), statusCode_(statusCode), headers_(std::move(headers)) {}

// Starts from Success and status 0 before the text is read.
ApiResponse::ApiResponse(const char* json) : code_(ResponseType::Success), statusCode_(0) { initFromString(json); }

void ApiResponse::initFromJson(tarvex::tools::JsonFile& json) {
    code_ = static_cast<ResponseType>(json.getInt(CODE_KEY));
    // A missing status leaves the previous value in place.
    if (json.exists(STATUS_CODE_KEY)) {
        statusCode_ = json.getInt(STATUS_CODE_KEY);
    }
    // Without a headers key the previous headers are kept; with one they are replaced, possibly by
    // an empty map.
    if (json.exists(HEADERS_KEY)) {
        auto headers = std::make_unique<Headers>();
        if (json.enterChild(HEADERS_KEY, true)) {
            // Only an object has named members; anything else gives an empty map.
            if (json.current().is_object()) {
                const long count = json.getChildrenCount();
                for (long i = 0; i < count; ++i) {
                    // Each member's name is read by its index, then its value is read by that
                    // name.
                    const std::string name = json.getName(tarvex::tools::JsonFile::indexKey(i));
                    (*headers)[name] = json.getString(name);
                }
            }
            json.exitChild();
        }
        headers_ = HeaderBlock(headers.release());
    }
}

void ApiResponse::toJson(tarvex::tools::JsonFile& json) const {
    json.setInt(CODE_KEY, static_cast<std::int32_t>(code_));
    json.setInt(STATUS_CODE_KEY, statusCode_);
    const Headers* headers = headers_.get();
    // Headers are written only when the map exists, so a null map and an empty one differ in the
    // output: the empty one gives an empty object.
    if (headers != nullptr && json.createObject(HEADERS_KEY)) {
        for (const auto& header : *headers) {
            json.setString(header.first, header.second);
        }
        json.exitChild();
    }
}

ResponseType ApiResponse::code() const { return code_; }

int ApiResponse::statusCode() const { return statusCode_; }

const ApiResponse::Headers* ApiResponse::headers() const { return headers_.get(); }

ApiResponse::Headers* ApiResponse::pickHeaders() { return headers_.pick(); }

std::string ApiResponse::transportError(int statusCode, const std::string& error) {
    // The temporary response owns the new map and frees it once the text is made.
    return ApiResponse(ResponseType::ConnectError, statusCode, new Headers{{"error", error}}).toStdString();
}

}  // namespace response
}  // namespace http
}  // namespace zelconnector
}  // namespace tarvex
