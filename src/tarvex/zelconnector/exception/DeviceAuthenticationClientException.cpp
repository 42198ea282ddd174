/*
 * Exception decoded from a client error response's text like ClientException, and then renamed
 * DeviceAuthenticationClientException, replacing the name the base set.
 */
#include "tarvex/zelconnector/exception/DeviceAuthenticationClientException.h"

namespace tarvex {
namespace zelconnector {
namespace exception {

DeviceAuthenticationClientException::DeviceAuthenticationClientException(const std::string& clientErrorResponse)
    : ClientException(clientErrorResponse) {
    setName("DeviceAuthenticationClientException");
}

}  // namespace exception
}  // namespace zelconnector
}  // namespace tarvex
