/*
 * Carries a successful reply's data string on top of the ApiResponse fields and serialises it
 * under the "data" key. Static helpers extract the data from a response known only as an
 * ApiResponse, throwing std::runtime_error when it is of another kind. takeData also owns and
 * deletes the response it is given.
 */
#include "tarvex/zelconnector/http/response/SuccessResponse.h"

#include <memory>
#include <stdexcept>
#include <utility>

namespace tarvex {
namespace zelconnector {
namespace http {
namespace response {

namespace {

const char* const DATA_KEY = "data";

}  // namespace

SuccessResponse::SuccessResponse(std::string data, int statusCode, Headers* headers)
    : ApiResponse(ResponseType::Success, statusCode, headers), data_(std::move(data)) {}

SuccessResponse::SuccessResponse(std::string data, int statusCode, HeaderBlock headers)
    : ApiResponse(ResponseType::Success, statusCode, std::move(headers)), data_(std::move(data)) {}

void SuccessResponse::initFromJson(tarvex::tools::JsonFile& json) {
    ApiResponse::initFromJson(json);
    data_ = json.getString(DATA_KEY);
}

void SuccessResponse::toJson(tarvex::tools::JsonFile& json) const {
    ApiResponse::toJson(json);
    json.setString(DATA_KEY, data_);
}

std::string SuccessResponse::data() const { return data_; }

std::string SuccessResponse::data(const ApiResponse* response) {
    // dynamic_cast yields null both for another subclass and for a null argument, so both cases
    // throw.
    const auto* success = dynamic_cast<const SuccessResponse*>(response);
    if (success == nullptr) {
        throw std::runtime_error("SuccessResponse::data: not a success response");
    }
    return success->data_;
}

std::string SuccessResponse::takeData(ApiResponse* response) {
    // Taking ownership before the call deletes the response even when data() throws, for example
    // when a ServerErrorResponse is passed in.
    const std::unique_ptr<ApiResponse> owned(response);
    return data(owned.get());
}

}  // namespace response
}  // namespace http
}  // namespace zelconnector
}  // namespace tarvex
