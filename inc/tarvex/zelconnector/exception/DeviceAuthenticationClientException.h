/*
 * Declares a ClientException subtype taking a client-error response's text; it does not derive
 * from DeviceAuthenticationException.
 */
#ifndef TARVEX_ZELCONNECTOR_EXCEPTION_DEVICEAUTHENTICATIONCLIENTEXCEPTION_H
#define TARVEX_ZELCONNECTOR_EXCEPTION_DEVICEAUTHENTICATIONCLIENTEXCEPTION_H

#include "tarvex/zelconnector/exception/ClientException.h"

#include <string>

namespace tarvex {
namespace zelconnector {
namespace exception {

class DeviceAuthenticationClientException : public ClientException {
public:
    // Explicit; with no default constructor, the response text is always required.
    explicit DeviceAuthenticationClientException(const std::string& clientErrorResponse);
};

}  // namespace exception
}  // namespace zelconnector
}  // namespace tarvex

#endif
