/*
 * Fetches a merchant's service configuration. getDeviceConfigurations runs the API call through
 * ServiceRequest::authorized with the merchant's token, and catchError passes any runtime error to
 * ServiceFailure::raise together with the configuration client and server exception types.
 */
#include "tarvex/zelconnector/Configuration.h"

#include "tarvex/zelconnector/call/ServiceFailure.h"
#include "tarvex/zelconnector/call/ServiceRequest.h"
#include "tarvex/zelconnector/exception/ConfigurationClientException.h"
#include "tarvex/zelconnector/exception/ConfigurationServerException.h"

#include <utility>

namespace tarvex {
namespace zelconnector {

Configuration::Configuration(const std::string& base) : Configuration(base, nullptr) {}

// The API object is given the same call as the facade, so its exchanges run under that call.
Configuration::Configuration(const std::string& base, std::shared_ptr<CallContext> call)
    : call_(std::move(call)), serviceConfigurationApi_(base, call_) {}

std::string Configuration::getDeviceConfigurations(const std::string& merchantId,
                                                   const std::string& serializedMessage) {
    return ServiceRequest::authorized(call_, merchantId, [&](const std::string& token) {
        std::string result;
        try {
            result = serviceConfigurationApi_.getServiceConfigurationV1(token, serializedMessage);
        } catch (const std::runtime_error& e) {
            // The result is left empty here, and whatever catchError raises decides how the
            // failure is reported.
            catchError(e);
        }
        return result;
    });
}

void Configuration::catchError(const std::runtime_error& e) {
    ServiceFailure::raise<exception::ConfigurationClientException, exception::ConfigurationServerException>(e);
}

}  // namespace zelconnector
}  // namespace tarvex
