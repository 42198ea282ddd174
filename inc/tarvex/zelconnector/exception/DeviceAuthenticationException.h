#ifndef TARVEX_ZELCONNECTOR_EXCEPTION_DEVICEAUTHENTICATIONEXCEPTION_H
#define TARVEX_ZELCONNECTOR_EXCEPTION_DEVICEAUTHENTICATIONEXCEPTION_H

#include "tarvex/zelconnector/exception/Exception.h"

#include <string>

namespace tarvex {
namespace zelconnector {
namespace exception {

// No access token could be obtained. Code EC_AUTHENTICATION_ERROR.
class DeviceAuthenticationException : public Exception {
public:
    // Message "Failed to get access token".
    DeviceAuthenticationException();
    explicit DeviceAuthenticationException(const std::string& message);
};

}  // namespace exception
}  // namespace zelconnector
}  // namespace tarvex

#endif
