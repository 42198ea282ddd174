/*
 * Exception decoded from a server error response's text like ServerException, then renamed after
 * the base constructor has set its own name.
 */
#include "tarvex/zelconnector/exception/ConfigurationServerException.h"

namespace tarvex {
namespace zelconnector {
namespace exception {

ConfigurationServerException::ConfigurationServerException(const std::string& serverErrorResponse)
    : ServerException(serverErrorResponse) {
    setName("ConfigurationServerException");
}

}  // namespace exception
}  // namespace zelconnector
}  // namespace tarvex
