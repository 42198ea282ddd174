#ifndef TARVEX_ZELCONNECTOR_CONFIGURATION_H
#define TARVEX_ZELCONNECTOR_CONFIGURATION_H

#include "tarvex/zelconnector/ServiceConfigurationApi.h"

#include "tarvex/zelconnector/call/CallContext.h"

#include <memory>
#include <stdexcept>
#include <string>

namespace tarvex {
namespace zelconnector {

// Facade of the service-configuration service for one exported call.
class Configuration {
public:
    // The written design's constructor: requests run under a call of their
    // own on the context P720Context::getInstance() gives when they are made.
    explicit Configuration(const std::string& base);
    // The facade of one exported call: every exchange runs under `call`.
    Configuration(const std::string& base, std::shared_ptr<CallContext> call);

    // The computed configuration of the device as the service returns it.
    std::string getDeviceConfigurations(const std::string& merchantId, const std::string& serializedMessage);

    // Throws the error record of `e` (ConfigurationClientException,
    // ConfigurationServerException or Exception with code 15).
    [[noreturn]] void catchError(const std::runtime_error& e);

private:
    std::shared_ptr<CallContext> call_;  // null for the written design's constructor
    ServiceConfigurationApi serviceConfigurationApi_;
};

}  // namespace zelconnector
}  // namespace tarvex

#endif
