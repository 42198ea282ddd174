/*
 * Carries a message with code EC_AUTHENTICATION_ERROR under the name
 * DeviceAuthenticationException.
 */
#include "tarvex/zelconnector/exception/DeviceAuthenticationException.h"

#include "zel_connector.h"

namespace tarvex {
namespace zelconnector {
namespace exception {

// Without a message, the text "Failed to get access token" is used.
DeviceAuthenticationException::DeviceAuthenticationException()
    : DeviceAuthenticationException("Failed to get access token") {}

DeviceAuthenticationException::DeviceAuthenticationException(const std::string& message)
    : Exception(message, EC_AUTHENTICATION_ERROR) {
    setName("DeviceAuthenticationException");
}

}  // namespace exception
}  // namespace zelconnector
}  // namespace tarvex
