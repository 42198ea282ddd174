#include "tarvex/zelconnector/Configuration.h"

#include "tarvex/zelconnector/call/ServiceFailure.h"
#include "tarvex/zelconnector/call/ServiceRequest.h"
#include "tarvex/zelconnector/exception/ConfigurationClientException.h"
#include "tarvex/zelconnector/exception/ConfigurationServerException.h"

namespace tarvex {
namespace zelconnector {

Configuration::Configuration(const std::string& base) : serviceConfigurationApi_(base) {}

std::string Configuration::getDeviceConfigurations(const std::string& merchantId,
                                                   const std::string& serializedMessage) {
    return ServiceRequest::authorized(merchantId, [&](const std::string& token) {
        std::string result;
        try {
            result = serviceConfigurationApi_.getServiceConfigurationV1(token, serializedMessage);
        } catch (const std::runtime_error& e) {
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
