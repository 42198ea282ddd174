/*
 * Declares a ServerException subtype taking a server-error response's text; it does not derive
 * from DeviceAuthenticationException.
 */
#ifndef TARVEX_ZELCONNECTOR_EXCEPTION_DEVICEAUTHENTICATIONSERVEREXCEPTION_H
#define TARVEX_ZELCONNECTOR_EXCEPTION_DEVICEAUTHENTICATIONSERVEREXCEPTION_H

#include "tarvex/zelconnector/exception/ServerException.h"

#include <string>

namespace tarvex {
namespace zelconnector {
namespace exception {

class DeviceAuthenticationServerException : public ServerException {
public:
    // Explicit; with no default constructor, the response text is always required.
    explicit DeviceAuthenticationServerException(const std::string& serverErrorResponse);
};

}  // namespace exception
}  // namespace zelconnector
}  // namespace tarvex

#endif
