/*
 * Sends one request, a POST of a serialized message to the computed parameter sets of the calling
 * device, and returns the body of a successful answer. The work runs in three steps that pass
 * ownership along: the request config is built, handed to the api client, and the response it
 * returns is read by SuccessResponse. Each step frees what the step below allocated, whether it
 * returns or throws.
 */
#include "tarvex/zelconnector/ServiceConfigurationApi.h"

#include "tarvex/zelconnector/call/ServiceRequest.h"
#include "tarvex/zelconnector/http/response/SuccessResponse.h"

#include <memory>

#include <utility>

namespace tarvex {
namespace zelconnector {

using http::request::RequestConfig;
using http::request::RequestMethod;
using http::response::ApiResponse;
using http::response::SuccessResponse;

// Delegates with a null call context.
ServiceConfigurationApi::ServiceConfigurationApi(const std::string& base) : ServiceConfigurationApi(base, nullptr) {}

ServiceConfigurationApi::ServiceConfigurationApi(const std::string& base, std::shared_ptr<CallContext> call)
    : apiClient_(base, std::move(call)) {}

RequestConfig* ServiceConfigurationApi::getServiceConfigurationV1RequestConfig(const std::string& token,
                                                                               const std::string& serializedMessage) {
    return ServiceRequest::create(RequestMethod::POST, "/v1/service-configurations/devices/me/parameter-sets/computed",
                                  true, serializedMessage, token, ServiceRequest::JSON_ACCEPT,
                                  ServiceRequest::JSON_MEDIA_TYPE);
}

ApiResponse* ServiceConfigurationApi::getServiceConfigurationV1WithHttpInfo(const std::string& token,
                                                                            const std::string& serializedMessage) {
    // The config is owned here only for the length of the request, and freed when the request
    // returns or throws.
    std::unique_ptr<RequestConfig> config(getServiceConfigurationV1RequestConfig(token, serializedMessage));
    return apiClient_.request(config.get());
}

std::string ServiceConfigurationApi::getServiceConfigurationV1(const std::string& token,
                                                               const std::string& serializedMessage) {
    // The response is freed here once its data has been read out.
    std::unique_ptr<ApiResponse> response(getServiceConfigurationV1WithHttpInfo(token, serializedMessage));
    return SuccessResponse::data(response.get());
}

}  // namespace zelconnector
}  // namespace tarvex
