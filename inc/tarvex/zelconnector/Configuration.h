#ifndef TARVEX_ZELCONNECTOR_CONFIGURATION_H
#define TARVEX_ZELCONNECTOR_CONFIGURATION_H

#include "tarvex/zelconnector/ServiceConfigurationApi.h"

#include <stdexcept>
#include <string>

namespace tarvex {
namespace zelconnector {

// Facade of the service-configuration service for one exported call.
class Configuration {
public:
    explicit Configuration(const std::string& base);

    // The computed configuration of the device as the service returns it.
    std::string getDeviceConfigurations(const std::string& merchantId, const std::string& serializedMessage);

    // Throws the error record of `e` (ConfigurationClientException,
    // ConfigurationServerException or Exception with code 15).
    [[noreturn]] void catchError(const std::runtime_error& e);

private:
    ServiceConfigurationApi serviceConfigurationApi_;
};

}  // namespace zelconnector
}  // namespace tarvex

#endif
