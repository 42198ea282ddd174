/*
 * Carries the given message with code EC_UNSUPPORTED_OPERATION, both marked set, under the name
 * UnsupportedOperationException.
 */
#include "tarvex/zelconnector/exception/UnsupportedOperationException.h"

#include "zel_connector.h"

namespace tarvex {
namespace zelconnector {
namespace exception {

UnsupportedOperationException::UnsupportedOperationException(const std::string& message)
    : Exception(message, EC_UNSUPPORTED_OPERATION) {
    setName("UnsupportedOperationException");
}

}  // namespace exception
}  // namespace zelconnector
}  // namespace tarvex
