/*
 * Exception decoded from a server error response's text like ServerException, and then renamed
 * DeviceAuthenticationServerException, replacing the name the base set.
 */
#include "tarvex/zelconnector/exception/DeviceAuthenticationServerException.h"

namespace tarvex {
namespace zelconnector {
namespace exception {

DeviceAuthenticationServerException::DeviceAuthenticationServerException(const std::string& serverErrorResponse)
    : ServerException(serverErrorResponse) {
    setName("DeviceAuthenticationServerException");
}

}  // namespace exception
}  // namespace zelconnector
}  // namespace tarvex
