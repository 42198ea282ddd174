/*
 * Exception decoded from a client error response's text like ClientException, then renamed after
 * the base constructor has set its own name.
 */
#include "tarvex/zelconnector/exception/ConfigurationClientException.h"

namespace tarvex {
namespace zelconnector {
namespace exception {

ConfigurationClientException::ConfigurationClientException(const std::string& clientErrorResponse)
    : ClientException(clientErrorResponse) {
    setName("ConfigurationClientException");
}

}  // namespace exception
}  // namespace zelconnector
}  // namespace tarvex
